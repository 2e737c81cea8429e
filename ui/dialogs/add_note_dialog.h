// CAddNoteDialog: asks for the note of a new bookmark. After OK, m_note holds the text of the
// multi-line edit, in which Enter starts a new line.
#pragma once

#include "ui/dialogs/small_dialog.h"

class QPlainTextEdit;

class CAddNoteDialog : public CSmallDialog {
 public:
  static constexpr int kNoteEdit = 1028;

  explicit CAddNoteDialog(int codePage, QWidget* parent = nullptr);

  CString m_note;

 protected:
  void ExchangeData(bool save) override;

 private:
  QPlainTextEdit* m_edit;
};
