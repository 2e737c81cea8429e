/*
 * Tests the splash and about windows through screenshots, simulated presses and the messages the
 * fixture collects. The fixture writes the pictures before each test, and the tests for a missing
 * picture replace them with a smaller set. The splash is reached through static functions of
 * CSplashWnd, whose enabled flag and current window outlast a test, so the fixture resets both at
 * the end. Text positions are judged by the bounds of the ink in a grabbed image. The last two
 * tests read the files in the source folder instead.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include "common/xml_access.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/dialog_test_fixture.h"
#include "ui/dialogs/splash_window.h"
#include "ui/platform/app_event_filter.h"

namespace {

class PictureWindowsTest : public DialogTest {
 protected:
  PictureWindowsTest() { WriteAllPictures(); }
  ~PictureWindowsTest() override {
    // A test that stops at a failed ASSERT can leave its splash open, so closing it belongs here
    // and not in the test bodies.
    CSplashWnd::PreTranslateAppMessage();
    CSplashWnd::EnableSplashScreen(false);
  }

  CPictureTexts Texts(const char16_t* product = u"栖文阅读器 离线版", const char16_t* copyright = u"(c) 2026") {
    return CPictureTexts{ProgramFolder(), DialogTest::Texts(), product, copyright};
  }

  // The ink of one text line whose cell top is at y, from x on.
  static QRect LineInk(const QImage& shot, QPoint at) {
    // The area starts 2 pixels above and left of the text, so ink drawn slightly too high or too
    // far left is caught and not cropped away. For a text at (20, 250) it covers x 18 to 317 and y
    // 248 to 265.
    return InkBounds(shot, QRect(at.x() - 2, at.y() - 2, 300, 18));
  }

  // The limits leave room for the blank space between the cell's edge and its glyphs. For a text
  // at (20, 250) the ink must begin at y 250 to 254 and x 20 to 23, and end no lower than y 264,
  // which fits a cell height of 14. A failed ASSERT leaves this helper but not the test that
  // called it.
  static void ExpectTextAt(const QImage& shot, QPoint at) {
    const QRect ink = LineInk(shot, at);
    ASSERT_FALSE(ink.isEmpty()) << at.x() << "," << at.y();
    EXPECT_GE(ink.top(), at.y());
    EXPECT_LE(ink.top(), at.y() + 4);
    EXPECT_LE(ink.bottom(), at.y() + 14);
    EXPECT_GE(ink.left(), at.x());
    EXPECT_LE(ink.left(), at.x() + 3);
  }
};

TEST_F(PictureWindowsTest, TheSplashShowsOnlyWhenEnabledAndOnce) {
  QWidget frame;
  CSplashWnd::ShowSplashScreen(&frame, Texts());
  // The splash is still disabled, so showing it creates nothing and a press has nothing to close.
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage());
  CSplashWnd::EnableSplashScreen(true);
  CSplashWnd::ShowSplashScreen(&frame, Texts());
  CSplashWnd* first = CSplashWnd::Current();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->size(), QSize(420, 320));
  // A second call while the splash is up must keep the same window and add no other child to the
  // frame.
  CSplashWnd::ShowSplashScreen(&frame, Texts());
  EXPECT_EQ(CSplashWnd::Current(), first);
  EXPECT_EQ(frame.findChildren<CSplashWnd*>().size(), 1);
  EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage());
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  // The closed splash is hidden at once but deleted later, so the pointer can still be used here.
  // No event loop runs in the test, so the deferred deletion has to be sent by hand before the
  // child list is empty.
  EXPECT_FALSE(first->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frame.findChildren<CSplashWnd*>().isEmpty());
}

// Through the application's event filter, a key press, a click elsewhere or a click on the
// splash itself closes the splash.
TEST_F(PictureWindowsTest, APressAnywhereClosesTheSplash) {
  CAppEventFilter filter;
  filter.SetPressHandler(&CSplashWnd::PreTranslateAppMessage);
  qApp->installEventFilter(&filter);
  QWidget frame;
  CSplashWnd::EnableSplashScreen(true);
  // Round 0 presses a key on the frame, round 1 right-clicks the frame and round 2 right-clicks
  // the splash itself.
  for (const int press : {0, 1, 2}) {
    CSplashWnd::ShowSplashScreen(&frame, Texts());
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    if (press == 0) {
      QTest::keyClick(&frame, Qt::Key_A);
    } else {
      QTest::mouseClick(press == 1 ? &frame : static_cast<QWidget*>(splash), Qt::RightButton);
    }
    EXPECT_EQ(CSplashWnd::Current(), nullptr) << press;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The filter is a local object, so it is taken off the application before it goes out of scope.
  qApp->removeEventFilter(&filter);
}

TEST_F(PictureWindowsTest, AMissingSplashPictureShowsTheDamageMessage) {
  // The constructor has already written the full set; writing the about picture alone leaves the
  // container without the splash picture.
  WritePictures({{kAboutPicture, QSize(420, 320)}});
  CSplashWnd::EnableSplashScreen(true);
  CSplashWnd::ShowSplashScreen(nullptr, Texts());
  EXPECT_EQ(CSplashWnd::Current(), nullptr);
  EXPECT_EQ(m_messages, std::vector<CString>{u"系统被损坏"});
}

TEST_F(PictureWindowsTest, AMissingAboutPictureOpensNothingAndSaysNothing) {
  WritePictures({{kSplashPicture, QSize(420, 320)}});
  CAboutDlg about(CAboutTexts{Texts(), u"2026-01-01", u"2026-12-31"});
  EXPECT_EQ(about.Run(), QDialog::Rejected);
  EXPECT_FALSE(about.isVisible());
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(PictureWindowsTest, ScreenshotOfTheSplashPutsTheTextsAtTheirPlaces) {
  CSplashWnd::EnableSplashScreen(true);
  CSplashWnd::ShowSplashScreen(nullptr, Texts());
  ASSERT_NE(CSplashWnd::Current(), nullptr);
  const QImage shot = CSplashWnd::Current()->grab().toImage();
  ExpectTextAt(shot, CSplashWnd::kProductAt);
  ExpectTextAt(shot, CSplashWnd::kCopyrightAt);
  // Nothing else is drawn on the picture.
  EXPECT_EQ(InkBounds(shot, QRect(0, 0, 420, 245)), QRect());
}

TEST_F(PictureWindowsTest, ScreenshotOfTheAboutBoxPutsItsFourTextsAtTheirPlaces) {
  CAboutDlg about(CAboutTexts{Texts(), u"2026-01-01", u"2026-12-31"});
  // Initialize prepares the window without waiting for the user, so the test can grab it straight
  // away.
  ASSERT_TRUE(about.Initialize());
  EXPECT_EQ(about.size(), QSize(420, 320));
  const QImage shot = about.grab().toImage();
  for (const QPoint at :
       {CSplashWnd::kProductAt, CSplashWnd::kCopyrightAt, CAboutDlg::kTitleAt, CAboutDlg::kValidityAt}) {
    ExpectTextAt(shot, at);
  }
}

// Empty product and copyright leave the picture blank there; the title line still shows.
TEST_F(PictureWindowsTest, EmptyTextsLeaveThePictureBlank) {
  CAboutDlg about(CAboutTexts{Texts(u"", u""), u"", u""});
  ASSERT_TRUE(about.Initialize());
  const QImage shot = about.grab().toImage();
  EXPECT_TRUE(LineInk(shot, CSplashWnd::kProductAt).isEmpty());
  EXPECT_TRUE(LineInk(shot, CSplashWnd::kCopyrightAt).isEmpty());
  ExpectTextAt(shot, CAboutDlg::kTitleAt);
}

TEST_F(PictureWindowsTest, AClickClosesTheAboutBox) {
  CAboutDlg about(CAboutTexts{Texts(), u"", u""});
  ASSERT_TRUE(about.Initialize());
  about.show();
  QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(10, 10));
  // The result outlives the closing of the window, and a click counts as accepting it.
  EXPECT_EQ(about.result(), QDialog::Accepted);
  EXPECT_FALSE(about.isVisible());
}

// The container the build packs from the team's pictures holds the three pictures, at least
// as large as the windows need.
TEST_F(PictureWindowsTest, TheShippedContainerHoldsThePictures) {
  const CString folder = FromQString(QString::fromStdString(orvi::test::SourceDir() + "/"));
  const std::pair<const char16_t*, QSize> pictures[] = {
      {kLoginPicture, QSize(450, 370)}, {kSplashPicture, QSize(400, 300)}, {kAboutPicture, QSize(400, 300)}};
  // The sizes are lower limits, so a larger picture passes as well. The lookup of a missing name
  // after the loop shows that an absent item gives a null image and not some other picture.
  for (const auto& [name, least] : pictures) {
    const QImage picture = LoadProgramPicture(folder, name);
    ASSERT_FALSE(picture.isNull()) << CString(name);
    EXPECT_GE(picture.width(), least.width()) << CString(name);
    EXPECT_GE(picture.height(), least.height()) << CString(name);
  }
  EXPECT_TRUE(LoadProgramPicture(folder, u"missing.bmp").isNull());
}

// The damage message is looked up by key: every language has its own text.
TEST_F(PictureWindowsTest, TheDamageMessageHasATextInEachCodePage) {
  const CString folder = FromQString(QString::fromStdString(orvi::test::SourceDir() + "/"));
  for (const int codePage : {932, 936, 950}) {
    EXPECT_FALSE(GetUiText(folder + kReaderTextFile, u"", kSystemDamagedKey, codePage).IsEmpty()) << codePage;
  }
}

}  // namespace
