// CLoginDialog: the network-mode log-in. A borderless picture with the server combo, the user
// name and the password, each with its label; two areas of the picture act as OK and Cancel,
// buttons with their texts as tool tips. OK reads the server text, logs in on a connection made
// for that attempt and keeps the server list of the user's "config.xml". User-interface thread.
#pragma once

#include <QDialog>
#include <QImage>

#include "ui/dialogs/login_attempt.h"
#include "ui/dialogs/server_text.h"
#include "ui/platform/ui_text.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;

struct CLoginSettings {
  CString programFolder;  // ends in a separator
  CString configPath;     // the user's "config.xml"
  CUiTexts texts;
  HostResolver resolve;  // ResolveHostAddress when empty
};

class CLoginDialog : public QDialog {
 public:
  // Fixed places on the picture, inside its frame: the boxes end where the picture's fields do.
  static constexpr QRect kServerGeometry{261, 223, 155, 18};
  static constexpr QRect kUserGeometry{262, 252, 154, 18};
  static constexpr QRect kPasswordGeometry{262, 280, 154, 18};
  static constexpr QRect kOkArea{QPoint(192, 317), QPoint(286, 341)};
  static constexpr QRect kCancelArea{QPoint(320, 317), QPoint(416, 341)};
  static constexpr QPoint kBuildTextAt{36, 344};  // its cell ends above the frame's bottom line
  // The labels end left of the fields, on the same lines.
  static constexpr int kLabelLeft = 110;
  static constexpr int kLabelRight = 250;

  explicit CLoginDialog(CLoginSettings settings, QWidget* parent = nullptr);

  // Fills and lays out the dialog from "config.xml" and the picture. False when the picture
  // cannot be had: the damage message has been shown and the dialog is rejected.
  bool Initialize();
  // The OK press: true when logged in (the dialog is then accepted); otherwise the reason has
  // been shown and the dialog stays.
  bool TryLogin();
  // Initialize, then the modal loop: QDialog::Accepted only after a successful log-in.
  int Run();

  // The build text drawn on the picture, in the interface language.
  CString BuildText() const;

  // What the successful log-in gave; the connection moves to the caller.
  CLoginOutcome& Outcome() { return m_outcome; }

  QComboBox* ServerCombo() const { return m_server; }
  QLineEdit* UserEdit() const { return m_user; }
  QLineEdit* PasswordEdit() const { return m_password; }
  // The labels of the server, user and password boxes.
  QLabel* ServerLabel() const { return m_serverLabel; }
  QLabel* UserLabel() const { return m_userLabel; }
  QLabel* PasswordLabel() const { return m_passwordLabel; }
  // The OK and Cancel areas of the picture, as buttons without a face of their own.
  QAbstractButton* OkButton() const { return m_okButton; }
  QAbstractButton* CancelButton() const { return m_cancelButton; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Keeps the log-in in "config.xml" when the file loads; nothing is written otherwise.
  void SaveServerList(const CServerChoice& server) const;

  CLoginSettings m_settings;
  QImage m_background;
  QComboBox* m_server;
  QLineEdit* m_user;
  QLineEdit* m_password;
  QLabel* m_serverLabel;
  QLabel* m_userLabel;
  QLabel* m_passwordLabel;
  QAbstractButton* m_okButton;
  QAbstractButton* m_cancelButton;
  CLoginOutcome m_outcome;
};
