/*
 * Shows m_word in a line edit, with a group box that holds the fixed no_data text; ExchangeText
 * handles the word in the direction save gives.
 */
#include "ui/dialogs/dictionary_dialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/platform/qt_text.h"

CDictionaryDialog::CDictionaryDialog(int codePage, QWidget* parent)
    : CSmallDialog(u"CDictionaryDialog", codePage, parent), m_wordEdit(AddLineEdit(kWordEdit)) {
  auto* meaning = new QGroupBox(ToQString(Text(u"meaning")), this);
  auto* rows = new QVBoxLayout(meaning);
  rows->addWidget(new QLabel(ToQString(Text(u"no_data")), meaning));
  m_layout->addWidget(meaning);
  AddButtons();
}

void CDictionaryDialog::ExchangeData(bool save) { ExchangeText(m_wordEdit, &m_word, save); }
