// Windows of the offline reader as a new user meets them, offscreen: the about box of the help
// menu within its drawn frame at its shipped size, and Qt's own dialogs in the interface
// language, following the language switch of the main frame.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "tests/end_to_end/drawn_frame.h"
#include "tests/end_to_end/modal_check.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/support/test_paths.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/program_pictures.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/qt_text.h"

namespace {

using ReaderWindowsTest = orvi::test::ReaderOfflineTest;

TEST_F(ReaderWindowsTest, TheAboutBoxKeepsItsPictureInsideItsFrame) {
  CMainFrame* frame = StartReader();
  ASSERT_NE(frame, nullptr);
  const QImage picture = LoadProgramPicture(CString::FromUtf8(orvi::test::SourceDir() + "/"), kAboutPicture);
  ASSERT_FALSE(picture.isNull());
  const auto laidOut = [&](CAboutDlg& about) {
    EXPECT_EQ(about.size(), picture.size());
    orvi::test::ExpectNothingPastDrawnFrame(about.grab().toImage(), picture);
  };
  EXPECT_TRUE(
      orvi::test::CheckModalDialog<CAboutDlg>([&] { ASSERT_TRUE(frame->Router().Dispatch(ID_APP_ABOUT)); }, laidOut));
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(ReaderWindowsTest, QtsOwnTextsFollowTheInterfaceLanguage) {
  struct Case {
    int command;  // the language switch; 0 for the language of the start
    const char16_t* cancel;
    const char16_t* printTitle;
  };
  const Case cases[] = {
      {0, u"取消", u"打印"},
      {ID_LANGUAGE_950, u"取消", u"列印"},
      {ID_LANGUAGE_932, u"キャンセル", u"印刷"},
      {ID_LANGUAGE_936, u"取消", u"打印"},
  };
  CMainFrame* frame = StartReader();
  ASSERT_NE(frame, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (c.command != 0) {
      ASSERT_TRUE(frame->Router().Dispatch(c.command));
    }
    const QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), ToQString(c.cancel));
    QPrinter printer;
    const QPrintDialog print(&printer, frame);
    EXPECT_EQ(print.windowTitle(), ToQString(c.printTitle));
  }
  EXPECT_TRUE(m_messages.empty());
}

}  // namespace
