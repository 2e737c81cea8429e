// The note dialog: its caption per code page, the note it starts with, and the note after OK
// or Cancel.
#include "ui/views/note_dialog.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTimer>

#include "platform/gui/gui_application.h"
#include "ui/platform/qt_text.h"

namespace {

// Runs the dialog; while it is open, types text into the note and closes with OK or Cancel.
int RunTyping(CAddNoteDialog& dialog, const QString& text, bool ok) {
  QTimer::singleShot(0, &dialog, [&dialog, text, ok] {
    auto* edit = dialog.findChild<QPlainTextEdit*>(QStringLiteral("note"));
    EXPECT_EQ(FromQString(edit->toPlainText()), dialog.m_note);
    edit->setPlainText(text);
    ok ? dialog.accept() : dialog.reject();
  });
  return dialog.exec();
}

TEST(NoteDialogTest, StartsWithTheNoteAndGivesTheNewOneOnlyOnOk) {
  EnsureGuiApplication();
  CAddNoteDialog dialog(936);
  EXPECT_EQ(FromQString(dialog.windowTitle()), u"添加书签");
  dialog.m_note = u"旧注";
  EXPECT_EQ(RunTyping(dialog, QStringLiteral("第一行\n第二行"), true), QDialog::Accepted);
  EXPECT_EQ(dialog.m_note, u"第一行\n第二行");
  EXPECT_EQ(RunTyping(dialog, QStringLiteral("不要"), false), QDialog::Rejected);
  EXPECT_EQ(dialog.m_note, u"第一行\n第二行");

  EXPECT_EQ(FromQString(CAddNoteDialog(950).windowTitle()), u"添加書籤");
  EXPECT_EQ(FromQString(CAddNoteDialog(932).windowTitle()), u"しおりに追加する");
  EXPECT_EQ(FromQString(CAddNoteDialog(1252).windowTitle()), u"添加書籤");
}

}  // namespace
