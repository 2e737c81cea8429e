/*
 * Edits one bookmark note in a modal dialog whose texts depend on a code page: exec() copies
 * m_note into the field, and only accept() copies the field back, so a cancelled run leaves m_note
 * as it was.
 */
#include "ui/views/note_dialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/platform/qt_text.h"

namespace {

struct NoteTexts {
  int codePage;
  const char16_t* caption;
  const char16_t* ok;
  const char16_t* cancel;
};

// The second row is also the fallback of TextsOf, so the order of the rows matters.
constexpr NoteTexts kTexts[] = {
    {936, u"添加书签", u"确定", u"取消"},
    {950, u"添加書籤", u"確定", u"取消"},
    {932, u"しおりに追加する", u"OK", u"キャンセル"},
};

// An unlisted code page gets the 950 texts: 1252, for example, matches no row and falls through.
const NoteTexts& TextsOf(int codePage) {
  for (const NoteTexts& texts : kTexts) {
    if (texts.codePage == codePage) return texts;
  }
  return kTexts[1];
}

}  // namespace

CAddNoteDialog::CAddNoteDialog(int codePage, QWidget* parent) : QDialog(parent), m_edit(new QPlainTextEdit(this)) {
  const NoteTexts& texts = TextsOf(codePage);
  setWindowTitle(ToQString(CString(texts.caption)));
  m_edit->setObjectName(QStringLiteral("note"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(ToQString(CString(texts.ok)));
  buttons->button(QDialogButtonBox::Cancel)->setText(ToQString(CString(texts.cancel)));
  // The buttons take no Enter of their own: in the note it starts a new line.
  buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
  buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_edit);
  layout->addWidget(buttons);
}

int CAddNoteDialog::exec() {
  m_edit->setPlainText(ToQString(m_note));
  m_edit->setFocus();
  return QDialog::exec();
}

void CAddNoteDialog::accept() {
  // Read before the base class ends the dialog, so the caller finds the new text once exec()
  // returns.
  m_note = FromQString(m_edit->toPlainText());
  QDialog::accept();
}
