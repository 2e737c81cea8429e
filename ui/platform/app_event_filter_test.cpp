/*
 * Sends simulated keys and clicks to a focused view in a shown window, to check that F5 is lost on
 * the way and that the press handler can use up a press. The fixture puts the filter on the
 * application object for each test and takes it off afterwards. The view records what got through.
 */
#include "ui/platform/app_event_filter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QShortcut>
#include <QTest>
#include <vector>

#include "platform/gui/gui_application.h"

namespace {

// A key press is recorded as its key code and a release as the negative, so one F4 click leaves
// {F4, -F4}.
class InputView : public QWidget {
 public:
  std::vector<int> keys;
  int clicks = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
  void keyReleaseEvent(QKeyEvent* event) override { keys.push_back(-event->key()); }
  void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

class AppEventFilterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
  void SetUp() override {
    qApp->installEventFilter(&m_filter);
    m_view = new InputView;
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_window.setCentralWidget(m_view);
    m_window.show();
    m_window.activateWindow();
    // A window shortcut fires only in an active window; without the wait the F5 shortcut could
    // stay silent for another reason than the filter.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    m_view->setFocus();
  }
  void TearDown() override { qApp->removeEventFilter(&m_filter); }

  CAppEventFilter m_filter;
  QMainWindow m_window;
  InputView* m_view = nullptr;
};

TEST_F(AppEventFilterTest, F5ReachesNoWindowAndNoShortcut) {
  int reloads = 0;
  QShortcut reload(QKeySequence(Qt::Key_F5), &m_window);
  QObject::connect(&reload, &QShortcut::activated, [&] { ++reloads; });
  QTest::keyClick(m_view, Qt::Key_F5);
  // F4 shows that the view does receive keys.
  QTest::keyClick(m_view, Qt::Key_F4);
  EXPECT_EQ(m_view->keys, (std::vector<int>{Qt::Key_F4, -Qt::Key_F4}));
  EXPECT_EQ(reloads, 0);
}

TEST_F(AppEventFilterTest, APressGoesToThePressHandlerFirst) {
  int closed = 0;
  bool splashShown = true;
  m_filter.SetPressHandler([&] {
    if (!splashShown) return false;
    splashShown = false;  // the splash closes on the first press and uses it up
    ++closed;
    return true;
  });
  QTest::mouseClick(m_view, Qt::LeftButton);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(m_view->clicks, 0);
  QTest::mouseClick(m_view, Qt::LeftButton);
  QTest::keyClick(m_view, Qt::Key_A);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(m_view->clicks, 1);
  EXPECT_EQ(m_view->keys.front(), Qt::Key_A);

  splashShown = true;
  QTest::keyClick(m_view, Qt::Key_B);  // a key closes it too
  EXPECT_EQ(closed, 2);
  // The three are A, -A and -B.
  EXPECT_EQ(m_view->keys.size(), 3u);  // only B's release came through
}

}  // namespace
