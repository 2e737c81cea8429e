/*
 * Runs a condition dialog modally on a copy of the caller's condition and writes the copy back
 * only when the dialog is accepted. Both entry points share one template and differ in the dialog
 * type and the condition it starts from.
 */
#include "ui/search/condition_editing.h"

#include "ui/search/fulltext_condition_dialog.h"
#include "ui/search/search_condition_dialog.h"

namespace {

template <typename Dialog>
bool Edit(const CUiTexts& texts, QWidget* parent, const CSearchCondition& start, CSearchCondition* current,
          const DialogRunner& run) {
  Dialog dialog(texts, parent);
  dialog.m_condition = start;
  const int result = run ? run(dialog) : dialog.exec();
  // Any other result leaves *current alone, so a cancelled catalogue search keeps its keyword: it
  // was emptied only in start.
  if (result != QDialog::Accepted) return false;
  *current = dialog.m_condition;
  return true;
}

}  // namespace

bool EditBibliographicCondition(const CUiTexts& texts, QWidget* parent, CSearchCondition* current,
                                const DialogRunner& run) {
  CSearchCondition start = *current;
  start.m_keyword.Empty();
  return Edit<CSearchConditionDlg>(texts, parent, start, current, run);
}

bool EditFulltextCondition(const CUiTexts& texts, QWidget* parent, CSearchCondition* current, const DialogRunner& run) {
  return Edit<CFulltextConditionDlg>(texts, parent, *current, current, run);
}
