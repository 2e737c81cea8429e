// CSmallDialog: what the five small dialogs share. Each has its texts for the code page from
// res/dialogs.xml, a column of labelled controls, and OK (1) and Cancel (2). As with the
// system's dialogs, the caller sets the public members before running one and reads them after
// OK: showing puts the members into the controls (OnInitDialog), OK reads them back (OnOK).
// Controls carry their control id as object name. User-interface thread.
#pragma once

#include <QDialog>
#include <string_view>

#include "platform/cstring.h"
#include "ui/dialogs/dialog_texts.h"

class QFormLayout;
class QLineEdit;
class QVBoxLayout;

class CSmallDialog : public QDialog {
 public:
  // Puts the members into the controls; runs each time the dialog is shown.
  virtual void OnInitDialog();
  // Reads the controls into the members and ends the dialog with OK; the OK button calls it.
  virtual void OnOK();
  void accept() override { OnOK(); }

 protected:
  // The texts of dialogClass for codePage from the program folder's res/dialogs.xml; a missing
  // file leaves every text empty.
  CSmallDialog(std::u16string_view dialogClass, int codePage, QWidget* parent);

  // Moves data between the members and the controls: into the controls when save is false.
  virtual void ExchangeData(bool save) = 0;

  CString Text(std::u16string_view id) const { return m_texts.Get(id); }
  // A line edit of control id, labelled with the text of that id, as the next row.
  QLineEdit* AddLineEdit(int id);
  // One line edit's part of ExchangeData.
  static void ExchangeText(QLineEdit* edit, CString* member, bool save);
  // Places OK and Cancel below the rows; call last.
  void AddButtons();

  void showEvent(QShowEvent* event) override;

  QVBoxLayout* m_layout;
  QFormLayout* m_rows;

 private:
  CDialogTexts m_texts;
};
