// CSearchConditionDlg: the catalogue (bibliographic) search condition. The caller copies the
// current condition into m_condition, runs the dialog and, after OK, copies m_condition back.
// OK trims U+0020 from the three fields and copies them and the variant tick into m_condition
// first (a refused OK leaves them there), then refuses a field over the limit or three empty
// fields with its message, the dialog staying open. User-interface thread.
#pragma once

#include "ui/dialogs/small_dialog.h"
#include "ui/platform/ui_text.h"
#include "ui/search/search_condition.h"

class QCheckBox;

class CSearchConditionDlg : public CSmallDialog {
 public:
  static constexpr int kTitleEdit = 1000;
  static constexpr int kCreatorEdit = 1001;
  static constexpr int kAbstractEdit = 1002;
  static constexpr int kVariantCheck = 1013;

  explicit CSearchConditionDlg(const CUiTexts& texts, QWidget* parent = nullptr);

  // Fills the controls from m_condition and puts the focus on the title.
  void OnInitDialog() override;
  void OnOK() override;

  CSearchCondition m_condition;
  CString m_titleText;
  CString m_creatorText;
  CString m_abstractText;
  int m_variantCheck = 0;

 protected:
  void ExchangeData(bool save) override;

 private:
  CUiTexts m_uiTexts;
  QLineEdit* m_title;
  QLineEdit* m_creator;
  QLineEdit* m_abstract;
  QCheckBox* m_variant;
};
