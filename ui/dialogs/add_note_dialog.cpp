/*
 * Passes a note between m_note and a multi-line edit, in the direction that ExchangeData's save
 * gives.
 */
#include "ui/dialogs/add_note_dialog.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "ui/platform/qt_text.h"

CAddNoteDialog::CAddNoteDialog(int codePage, QWidget* parent)
    : CSmallDialog(u"CAddNoteDialog", codePage, parent), m_edit(new QPlainTextEdit(this)) {
  m_edit->setObjectName(QString::number(kNoteEdit));
  // Tab moves on to the next control instead of entering a tab character.
  m_edit->setTabChangesFocus(true);
  m_layout->addWidget(m_edit);
  AddButtons();
}

void CAddNoteDialog::ExchangeData(bool save) {
  if (save) {
    m_note = FromQString(m_edit->toPlainText());
  } else {
    m_edit->setPlainText(ToQString(m_note));
  }
}
