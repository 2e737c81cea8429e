/*
 * Edits the three catalogue texts and the variant option of m_condition. Data moves in two steps:
 * OnInitDialog copies the condition into the dialog's own members and ExchangeData carries those
 * to the controls, and OnOK runs the same path backwards before it checks the values.
 */
#include "ui/search/search_condition_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

#include "ui/platform/qt_text.h"
#include "ui/search/condition_limits.h"

CSearchConditionDlg::CSearchConditionDlg(const CUiTexts& texts, QWidget* parent)
    : CSmallDialog(u"CSearchConditionDlg", texts.GetCodePage(), parent),
      m_uiTexts(texts),
      m_title(AddLineEdit(kTitleEdit)),
      m_creator(AddLineEdit(kCreatorEdit)),
      m_abstract(AddLineEdit(kAbstractEdit)),
      m_variant(new QCheckBox(ToQString(Text(u"1013")), this)) {
  m_variant->setObjectName(QString::number(kVariantCheck));
  m_rows->addRow(m_variant);
  AddButtons();
}

void CSearchConditionDlg::OnInitDialog() {
  m_titleText = m_condition.m_title;
  m_creatorText = m_condition.m_creator;
  m_abstractText = m_condition.m_abstract;
  m_variantCheck = (m_condition.m_options & CSearchCondition::kApplyVariants) ? 1 : 0;
  // The members must be filled before this call, which only copies them to the controls.
  ExchangeData(false);
  m_title->setFocus();
}

void CSearchConditionDlg::ExchangeData(bool save) {
  ExchangeText(m_title, &m_titleText, save);
  ExchangeText(m_creator, &m_creatorText, save);
  ExchangeText(m_abstract, &m_abstractText, save);
  if (save) {
    m_variantCheck = m_variant->isChecked() ? 1 : 0;
  } else {
    m_variant->setChecked(m_variantCheck != 0);
  }
}

void CSearchConditionDlg::OnOK() {
  ExchangeData(true);
  // Only the members are trimmed; after a refused OK the edits still show the blanks as typed.
  m_titleText = TrimBlanks(m_titleText);
  m_creatorText = TrimBlanks(m_creatorText);
  m_abstractText = TrimBlanks(m_abstractText);
  m_condition.m_title = m_titleText;
  m_condition.m_creator = m_creatorText;
  m_condition.m_abstract = m_abstractText;
  if (m_variantCheck) {
    // Only this bit changes, so the full-text options in the same number survive: 5 becomes 7 when
    // ticked and 5 again when cleared.
    m_condition.m_options |= CSearchCondition::kApplyVariants;
  } else {
    m_condition.m_options &= ~CSearchCondition::kApplyVariants;
  }
  int message = 0;
  // The first failing check wins, so one message appears at a time. Emptiness is judged on the
  // trimmed texts, so a field of blanks counts as empty.
  if (IsTooLong(m_titleText)) {
    message = kTitleTooLongMessage;
  } else if (IsTooLong(m_creatorText)) {
    message = kCreatorTooLongMessage;
  } else if (IsTooLong(m_abstractText)) {
    message = kAbstractTooLongMessage;
  } else if (m_titleText.IsEmpty() && m_creatorText.IsEmpty() && m_abstractText.IsEmpty()) {
    message = kNoCatalogueFieldMessage;
  }
  if (message != 0) {
    ShowUiMessage(m_uiTexts, message);
    return;
  }
  // Naming the class bypasses virtual dispatch, so an accept override that leads to OnOK would not
  // be entered again.
  QDialog::accept();
}
