/*
 * Lets the user edit a full-text condition held in m_condition. OnInitDialog spreads it over the
 * option rows, the keyword edit and the filter display, and OnOK gathers keyword and options back
 * once the keyword passes its check. The filter takes another path: an accepted book filter goes
 * into m_condition at once, and the caller drops it by not copying m_condition after Cancel. The
 * combined-search dialog only fills the keyword edit, so its result is checked like typed text.
 */
#include "ui/search/fulltext_condition_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/platform/qt_text.h"
#include "ui/search/book_filter_dialog.h"
#include "ui/search/condition_limits.h"
#include "ui/search/keyword_advance_dialog.h"

namespace {

// Each row carries its option bit under this role, so OnOK rebuilds the mask without relying on
// row positions.
constexpr int kBitRole = Qt::UserRole;

// The filter lines in the display, which breaks lines at "\n".
QString FilterDisplay(const CString& filterText) {
  QString text = ToQString(filterText);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

QPushButton* NamedButton(const CString& text, int id, QWidget* parent) {
  auto* button = new QPushButton(ToQString(text), parent);
  button->setObjectName(QString::number(id));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the keyword
  // edit could then press this one instead of OK.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

CFulltextConditionDlg::CFulltextConditionDlg(const CUiTexts& texts, QWidget* parent)
    : CSmallDialog(u"CFulltextConditionDlg", texts.GetCodePage(), parent),
      m_optionList(new QTreeWidget(this)),
      m_uiTexts(texts),
      m_keyword(new QLineEdit(this)),
      m_filter(new QPlainTextEdit(this)) {
  auto* keywordGroup = new QGroupBox(ToQString(Text(u"keyword_group")), this);
  auto* keywordRow = new QHBoxLayout(keywordGroup);
  m_keyword->setObjectName(QString::number(kKeywordEdit));
  keywordRow->addWidget(m_keyword);
  QPushButton* advanced = NamedButton(Text(u"1005"), kAdvancedButton, this);
  keywordRow->addWidget(advanced);
  m_layout->addWidget(keywordGroup);

  m_optionList->setObjectName(QString::number(kOptionList));
  m_optionList->setRootIsDecorated(false);
  m_optionList->setColumnCount(1);
  m_optionList->setHeaderLabels({ToQString(Text(u"column"))});
  m_layout->addWidget(m_optionList);

  auto* scopeGroup = new QGroupBox(ToQString(Text(u"scope_group")), this);
  auto* scopeRow = new QHBoxLayout(scopeGroup);
  m_filter->setObjectName(QString::number(kFilterEdit));
  m_filter->setReadOnly(true);
  // Room for three text lines plus 12 pixels: a line spacing of 16 gives at most 60.
  m_filter->setMaximumHeight(m_filter->fontMetrics().lineSpacing() * 3 + 12);
  scopeRow->addWidget(m_filter);
  QPushButton* filter = NamedButton(Text(u"1041"), kFilterButton, this);
  scopeRow->addWidget(filter);
  m_layout->addWidget(scopeGroup);

  connect(advanced, &QPushButton::clicked, this, [this] { OnBnClickedAdvanced(); });
  connect(filter, &QPushButton::clicked, this, [this] { OnBnClickedFilter(); });
  AddButtons();
}

void CFulltextConditionDlg::OnInitDialog() {
  // Clearing first keeps a repeated initialisation from listing the rows twice.
  m_optionList->clear();
  // The column stays 20 pixels narrower than the viewport; the lower bound turns a viewport of 15
  // into width 0 rather than -5.
  m_optionList->header()->resizeSection(0, std::max(0, m_optionList->viewport()->width() - 20));
  for (const int bit : CSearchCondition::kOptionRows) {
    auto* row =
        new QTreeWidgetItem(m_optionList, {ToQString(CSearchCondition::GetOptionText(bit, m_uiTexts.GetCodePage()))});
    row->setData(0, kBitRole, bit);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, (m_condition.m_options & bit) ? Qt::Checked : Qt::Unchecked);
  }
  m_keywordText = m_condition.m_keyword;
  m_filterText = m_condition.GetFilterText(m_uiTexts);
  ExchangeData(false);
}

void CFulltextConditionDlg::ExchangeData(bool save) {
  ExchangeText(m_keyword, &m_keywordText, save);
  // The filter edit is read-only, so its text is only written, never read back.
  if (!save) m_filter->setPlainText(FilterDisplay(m_filterText));
}

void CFulltextConditionDlg::OnOK() {
  // m_keywordText may be older than the edit until this call, so it must come before the check.
  ExchangeData(true);
  const int message = KeywordMessage(m_keywordText);
  if (message != 0) {
    // Returning here leaves the dialog open with the keyword and options of m_condition still
    // unchanged.
    ShowUiMessage(m_uiTexts, message);
    return;
  }
  m_condition.m_keyword = m_keywordText;
  // The mask is built from zero, so a bit without a row does not survive OK. Ticked rows with bits
  // 1 and 4 would give 5.
  int options = 0;
  for (int index = 0; index < m_optionList->topLevelItemCount(); ++index) {
    const QTreeWidgetItem* row = m_optionList->topLevelItem(index);
    if (row->checkState(0) == Qt::Checked) options |= row->data(0, kBitRole).toInt();
  }
  m_condition.m_options = options;
  QDialog::accept();
}

void CFulltextConditionDlg::OnBnClickedAdvanced() {
  CKeywordAdvanceDialog dialog(m_uiTexts, this);
  // The length is not checked here but in OnOK: 20 and 15 characters joined by "+" make 36, over
  // the limit of 30.
  if (RunDialog(dialog) == QDialog::Accepted) m_keyword->setText(ToQString(dialog.BuildExpression()));
}

void CFulltextConditionDlg::OnBnClickedFilter() {
  CBookFilterDialog dialog(m_uiTexts.GetCodePage(), this);
  dialog.m_title = m_condition.m_title;
  dialog.m_creator = m_condition.m_creator;
  if (RunDialog(dialog) != QDialog::Accepted) return;
  m_condition.m_title = dialog.m_title;
  m_condition.m_creator = dialog.m_creator;
  m_condition.m_abstract = dialog.m_abstract;
  m_filterText = m_condition.GetFilterText(m_uiTexts);
  // Only the filter display is refreshed; ExchangeData(false) would also put the older
  // m_keywordText over what the user has typed.
  m_filter->setPlainText(FilterDisplay(m_filterText));
}

int CFulltextConditionDlg::RunDialog(QDialog& dialog) { return dialog.exec(); }
