// Windows of the offline reader as a new user meets them, offscreen: the about box of the help
// menu within its drawn frame at its shipped size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "tests/end_to_end/drawn_frame.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/support/test_paths.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/program_pictures.h"
#include "ui/platform/command_ids.h"

namespace {

using ReaderWindowsTest = orvi::test::ReaderOfflineTest;

TEST_F(ReaderWindowsTest, TheAboutBoxKeepsItsPictureInsideItsFrame) {
  CMainFrame* frame = StartReader();
  ASSERT_NE(frame, nullptr);
  const QSize shipped = LoadProgramPicture(CString::FromUtf8(orvi::test::SourceDir() + "/"), kAboutPicture).size();
  ASSERT_FALSE(shipped.isEmpty());
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* about = dynamic_cast<CAboutDlg*>(modal)) {
      seen = true;
      EXPECT_EQ(about->size(), shipped);
      orvi::test::ExpectNothingPastDrawnFrame(about->grab().toImage());
    }
    if (modal) modal->close();
  });
  ASSERT_TRUE(frame->Router().Dispatch(ID_APP_ABOUT));
  EXPECT_TRUE(seen);
  EXPECT_TRUE(m_messages.empty());
}

}  // namespace
