// CAddNoteDialog: asks for the note of a bookmark, in a multi-line field where Enter starts a
// new line. The caller sets m_note before exec() and reads it after OK.
// User-interface thread only.
#pragma once

#include <QDialog>

#include "platform/cstring.h"

class QPlainTextEdit;

class CAddNoteDialog : public QDialog {
 public:
  // The texts are those of the code page (936, 950 or 932; any other reads as 950).
  explicit CAddNoteDialog(int codePage, QWidget* parent = nullptr);

  int exec() override;
  void accept() override;

  CString m_note;

 private:
  QPlainTextEdit* m_edit;
};
