// CPageDialog: asks for the page to jump to. The caller puts the page count in decimal into
// m_pageCountText; after OK, m_pageText holds a page from 1 to that count in canonical decimal
// form. Any other text shows "页码范围不正确！" (per code page) and the dialog stays open.
#pragma once

#include "ui/dialogs/small_dialog.h"

class CPageDialog : public CSmallDialog {
 public:
  static constexpr int kPageEdit = 1044;
  static constexpr int kPageCountEdit = 1043;

  explicit CPageDialog(int codePage, QWidget* parent = nullptr);

  void OnOK() override;

  CString m_pageText;
  CString m_pageCountText;

 protected:
  void ExchangeData(bool save) override;

 private:
  QLineEdit* m_page;
  QLineEdit* m_pageCount;
};
