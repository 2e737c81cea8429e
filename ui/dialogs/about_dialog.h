// CAboutDlg: the picture of the about command with the product, copyright, title and version
// and the account's validity written on it; a click closes it. User-interface thread.
#pragma once

#include <QDialog>
#include <QImage>

#include "ui/dialogs/splash_window.h"

struct CAboutTexts {
  CPictureTexts picture;
  CString accountStart;
  CString accountEnd;
};

class CAboutDlg : public QDialog {
 public:
  static constexpr QPoint kTitleAt{150, 200};
  static constexpr QPoint kValidityAt{150, 230};

  explicit CAboutDlg(CAboutTexts texts, QWidget* parent = nullptr);

  // Loads the picture and lays the dialog out; false, with the dialog rejected and nothing
  // shown, when the picture cannot be had.
  bool Initialize();
  // Initialize, then the modal loop; QDialog::Rejected when the picture is missing.
  int Run();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  CAboutTexts m_texts;
  QImage m_picture;
};
