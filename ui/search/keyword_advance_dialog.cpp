/*
 * Joins two keywords and a relation into one full-text expression. The combo index is the relation
 * number throughout: it picks the label, decides whether the distance edit is enabled and, stored
 * by OnOK, selects the operator. BuildExpression works on the members OnOK has read, trimmed and
 * checked, so it is meant to be called after the dialog was accepted.
 */
#include "ui/search/keyword_advance_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "common/number_text.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"
#include "ui/search/condition_limits.h"

namespace {

constexpr int kMinDistance = 1;
constexpr int kMaxDistance = 50;

bool UsesDistance(int relation) { return relation > 2; }

}  // namespace

CKeywordAdvanceDialog::CKeywordAdvanceDialog(const CUiTexts& texts, QWidget* parent)
    : CSmallDialog(u"CKeywordAdvanceDialog", texts.GetCodePage(), parent),
      m_uiTexts(texts),
      m_keyword1Edit(AddLineEdit(kKeyword1Edit)),
      m_keyword2Edit(AddLineEdit(kKeyword2Edit)),
      m_relationCombo(new QComboBox(this)),
      m_distanceEdit(nullptr) {
  m_relationCombo->setObjectName(QString::number(kRelationCombo));
  m_rows->addRow(ToQString(Text(u"1040")), m_relationCombo);
  m_distanceEdit = AddLineEdit(kDistanceEdit);
  connect(m_relationCombo, &QComboBox::currentIndexChanged, this, [this] { OnCbnSelchangeRelation(); });
  AddButtons();
}

void CKeywordAdvanceDialog::OnInitDialog() {
  ExchangeData(false);
  m_relationCombo->clear();
  for (int relation = 0; relation < kRelationCount; ++relation) {
    m_relationCombo->addItem(ToQString(Text(FormatText(u"relation%d", relation).view())));
  }
  m_relationCombo->setCurrentIndex(0);
  // The first addItem on an empty combo already selects index 0, so setCurrentIndex(0) may signal
  // nothing; disabling the edit here does not depend on the signal.
  m_distanceEdit->setEnabled(false);
}

void CKeywordAdvanceDialog::OnCbnSelchangeRelation() {
  // An emptied combo has index -1, which also disables the distance.
  m_distanceEdit->setEnabled(UsesDistance(m_relationCombo->currentIndex()));
}

void CKeywordAdvanceDialog::ExchangeData(bool save) {
  ExchangeText(m_keyword1Edit, &m_keyword1, save);
  ExchangeText(m_keyword2Edit, &m_keyword2, save);
  if (!save) m_distanceEdit->setText(ToQString(IntToText(m_distance)));
}

bool CKeywordAdvanceDialog::ReadDistance() {
  bool whole = false;
  // toInt clears the flag for an empty text, "5.5" or a number too large for int; " 12 " gives 12.
  const int distance = m_distanceEdit->text().trimmed().toInt(&whole);
  if (!whole) {
    AfxMessageBox(Text(u"integer"), MB_OK);
    return false;
  }
  m_distance = distance;
  return true;
}

bool CKeywordAdvanceDialog::CheckKeyword(CString* keyword) const {
  *keyword = TrimBlanks(*keyword);
  // Trimming came first, so a keyword of blanks alone counts as missing and outer blanks do not
  // use up the limit.
  const int message = KeywordMessage(*keyword);
  if (message != 0) ShowUiMessage(m_uiTexts, message);
  return message == 0;
}

void CKeywordAdvanceDialog::OnOK() {
  ExchangeData(true);
  // Evaluation stops at the first failure, so the user sees one message at a time. The distance is
  // read whatever the relation, but its range is checked only where it is used.
  if (!ReadDistance() || !CheckKeyword(&m_keyword1) || !CheckKeyword(&m_keyword2)) return;
  m_relation = m_relationCombo->currentIndex();
  if (UsesDistance(m_relation)) {
    if (m_distance < kMinDistance || m_distance > kMaxDistance) {
      AfxMessageBox(Text(u"distance_range"), MB_OK);
      return;
    }
    // "%7" followed by "3乙" would read as distance 73.
    const char16_t first = m_keyword2[0];
    // Reading the first character relies on CheckKeyword having refused an empty keyword two.
    if (first >= u'0' && first <= u'9') {
      AfxMessageBox(Text(u"digit_after_distance"), MB_OK);
      return;
    }
  }
  QDialog::accept();
}

CString CKeywordAdvanceDialog::BuildExpression() const {
  switch (m_relation) {
    case 0: return m_keyword1 + u"+" + m_keyword2;
    case 1: return m_keyword1 + u"|" + m_keyword2;
    case 2: return m_keyword1 + u"-" + m_keyword2;
    // "%%" yields one percent sign: "ab", 7 and "cd" give "ab%7cd", and relation 4 gives "ab*7cd".
    case 3: return FormatText(u"%s%%%d%s", m_keyword1, m_distance, m_keyword2);
    case 4: return FormatText(u"%s*%d%s", m_keyword1, m_distance, m_keyword2);
    default: return CString();
  }
}
