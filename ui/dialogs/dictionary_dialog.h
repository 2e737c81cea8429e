// CDictionaryDialog: shows a word for the dictionary. The caller puts the first 20 characters
// of the selected text into m_word; the meaning group holds a fixed text, as the reader has no
// dictionary data; nothing is read back.
#pragma once

#include "ui/dialogs/small_dialog.h"

class CDictionaryDialog : public CSmallDialog {
 public:
  static constexpr int kWordEdit = 1002;

  explicit CDictionaryDialog(int codePage, QWidget* parent = nullptr);

  CString m_word;

 protected:
  void ExchangeData(bool save) override;

 private:
  QLineEdit* m_wordEdit;
};
