// CFulltextConditionDlg: the full-text search condition: the keyword (typed, or joined from two
// by the combined-search dialog), the option rows and the book filter. The caller copies the
// current condition into m_condition, runs the dialog and, after OK, copies m_condition back.
// OK takes the keyword untrimmed, refuses one over the limit or an empty one with its message
// (the dialog stays open), and sets the options to the ticked rows. User-interface thread.
#pragma once

#include "ui/dialogs/small_dialog.h"
#include "ui/platform/ui_text.h"
#include "ui/search/search_condition.h"

class QPlainTextEdit;
class QTreeWidget;

class CFulltextConditionDlg : public CSmallDialog {
 public:
  static constexpr int kKeywordEdit = 1002;
  static constexpr int kAdvancedButton = 1005;
  static constexpr int kFilterEdit = 1037;
  static constexpr int kOptionList = 1038;
  static constexpr int kFilterButton = 1041;

  explicit CFulltextConditionDlg(const CUiTexts& texts, QWidget* parent = nullptr);

  // One ticked or unticked row per option bit, then the keyword and the filter display.
  void OnInitDialog() override;
  void OnOK() override;
  // Runs the combined-search dialog; on OK its joined keywords replace the keyword.
  void OnBnClickedAdvanced();
  // Runs the book filter; on OK its title and creator become the condition's, its abstract is
  // emptied and the filter display shows the new filter. The keyword typed so far stays.
  void OnBnClickedFilter();

  QTreeWidget* m_optionList;
  CString m_keywordText;
  CSearchCondition m_condition;
  CString m_filterText;

 protected:
  void ExchangeData(bool save) override;
  // Runs one of the two dialogs this one opens, modally; QDialog::Accepted on OK.
  virtual int RunDialog(QDialog& dialog);

 private:
  CUiTexts m_uiTexts;
  QLineEdit* m_keyword;
  QPlainTextEdit* m_filter;
};
