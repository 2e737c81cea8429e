/*
 * Checks the router by recording the ids its handlers receive while the tests change the state the
 * update rules read. The state source returns the fixture's current state, so a changed field
 * counts at the next dispatch, while actions show it only after an update or a trigger. The
 * accelerator tests build on the same fixture, so a key click runs from the shortcut through the
 * router to the record.
 */
#include "ui/platform/command_router.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <vector>

#include "common/status_codes.h"
#include "platform/gui/gui_application.h"
#include "tests/support/test_paths.h"
#include "ui/platform/accelerator_keys.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/menu_builder.h"

namespace {

class CommandRouterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
  void SetUp() override {
    m_router.SetStateSource([this] { return m_state; });
  }
  void Record(int id) {
    m_router.SetHandler(id, [this](int command) { m_ran.push_back(command); });
  }

  CCommandRouter m_router;
  CCommandState m_state;
  std::vector<int> m_ran;
};

TEST_F(CommandRouterTest, RunsOnlyHandledCommandsThatTheirRuleEnables) {
  EXPECT_FALSE(m_router.Dispatch(ID_BROWSE));  // no handler yet: a later part's command
  // Without a handler the router returns a default CCommandUi before it asks any rule.
  EXPECT_EQ(m_router.GetCommandUi(ID_BROWSE), CCommandUi{});
  Record(ID_BROWSE);
  Record(ID_NEXT_PAGE);
  EXPECT_TRUE(m_router.Dispatch(ID_BROWSE));
  EXPECT_FALSE(m_router.Dispatch(ID_NEXT_PAGE));  // no page table
  m_state.activeTabKind = TabKind::kVerticalText;
  m_state.pageCount = 3;
  m_state.pageIndex = 0;
  EXPECT_TRUE(m_router.Dispatch(ID_NEXT_PAGE));
  // The one handler of the range receives the id, so the record shows which zoom command ran.
  m_router.SetHandler(ID_ZOOM_FIRST, ID_ZOOM_LAST, [this](int id) { m_ran.push_back(id); });
  EXPECT_TRUE(m_router.Dispatch(ID_ZOOM_150));
  // nullptr becomes an empty handler, which erases the entry, so the command that ran above is now
  // refused.
  m_router.SetHandler(ID_BROWSE, nullptr);
  EXPECT_FALSE(m_router.Dispatch(ID_BROWSE));
  EXPECT_EQ(m_ran, (std::vector<int>{ID_BROWSE, ID_NEXT_PAGE, ID_ZOOM_150}));
}

TEST_F(CommandRouterTest, ActionsShowTheRuleNotTheirOwnToggle) {
  QObject owner;
  QAction* toolbar = m_router.MakeAction(ID_VIEW_TOOLBAR, "toolbar", &owner);
  m_router.SetHandler(ID_VIEW_TOOLBAR, [this](int) { m_state.toolbarVisible = !m_state.toolbarVisible; });
  m_router.UpdateActions();
  EXPECT_TRUE(toolbar->isEnabled());
  EXPECT_TRUE(toolbar->isChecked());
  // trigger() flips the check mark, the handler flips m_state, and the router then sets the mark
  // from the rule; here both end unchecked.
  toolbar->trigger();
  EXPECT_FALSE(toolbar->isChecked());
  m_router.SetHandler(ID_VIEW_TOOLBAR, [](int) {});  // a handler that changes nothing
  toolbar->trigger();
  EXPECT_FALSE(toolbar->isChecked());  // Qt's toggle was taken back
  m_state.toolbarVisible = true;
  m_router.UpdateActions();
  EXPECT_TRUE(toolbar->isChecked());
}

TEST_F(CommandRouterTest, AHandlerMayDeleteTheActionThatRanIt) {
  auto* owner = new QObject;
  QAction* language = m_router.MakeAction(ID_LANGUAGE_950, "language", owner);
  // Deleting the owner deletes its child action while that action's signal is still running, so
  // the router has to test its QPointer before updating it.
  m_router.SetHandler(ID_LANGUAGE_950, [&owner](int) {
    delete owner;
    owner = nullptr;
  });
  m_router.UpdateActions();
  language->trigger();  // runs under ASan: no use of the action afterwards
  EXPECT_EQ(owner, nullptr);
  // The router's list still holds the entry, now a null QPointer, which this call must pass over.
  m_router.UpdateActions();
}

// A window with the accelerator keys of one table and a focused view that records the keys
// it receives.
class KeyView : public QWidget {
 public:
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

class AcceleratorKeysTest : public CommandRouterTest {
 protected:
  void Show(int table) {
    std::vector<CAccelerator> keys;
    ASSERT_EQ(LoadAcceleratorTable(CString::FromUtf8(orvi::test::SourceDir() + "/res/accelerators.xml"), table, &keys),
              status::kOk);
    m_keys.Install(&m_window, keys, m_router);
    m_view = new KeyView;
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_window.setCentralWidget(m_view);
    m_window.show();
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    m_view->setFocus();
  }

  QMainWindow m_window;
  KeyView* m_view = nullptr;
  // Declared after m_window, so it is destroyed first and deletes the shortcuts while the window
  // exists; the router, in the base class, goes last.
  CAcceleratorKeys m_keys;
};

TEST_F(AcceleratorKeysTest, PageKeysArePageCommandsInEveryTable) {
  m_state.activeTabKind = TabKind::kVerticalText;
  m_state.pageCount = 3;
  // Index 1 of 3 pages has a neighbour on both sides, so both commands are enabled. The recorders
  // do not move the page, so this holds for each table.
  m_state.pageIndex = 1;
  for (int id : {ID_PREV_PAGE, ID_NEXT_PAGE}) Record(id);
  for (int table : {155, 156, 148}) {
    Show(table);
    QTest::keyClick(m_view, Qt::Key_PageDown);
    QTest::keyClick(m_view, Qt::Key_PageUp);
    EXPECT_EQ(m_ran, (std::vector<int>{ID_NEXT_PAGE, ID_PREV_PAGE})) << table;
    EXPECT_TRUE(m_view->keys.empty()) << table;
    m_ran.clear();
  }
}

TEST_F(AcceleratorKeysTest, KeypadAndMainKeyboardGiveTheSameZoomCommands) {
  m_router.SetHandler(ID_ZOOM_FIRST, ID_ZOOM_LAST, [this](int id) { m_ran.push_back(id); });
  Show(152);
  QTest::keyClick(m_view, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  QTest::keyClick(m_view, Qt::Key_Plus, Qt::ControlModifier);  // the keypad's key as X delivers it
  QTest::keyClick(m_view, Qt::Key_Equal, Qt::ControlModifier);
  QTest::keyClick(m_view, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  QTest::keyClick(m_view, Qt::Key_Minus, Qt::ControlModifier);
  QTest::keyClick(m_view, Qt::Key_O, Qt::ControlModifier);
  // Three clicks zoom in, two zoom out and Ctrl+O gives ID_ZOOM_100. These six stay in m_ran, so
  // the size checked below must not grow.
  EXPECT_EQ(m_ran, (std::vector<int>{ID_ZOOM_IN, ID_ZOOM_IN, ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_OUT, ID_ZOOM_100}));
  // The result tab greys the zoom commands, and their keys with them.
  m_state.activeTabKind = TabKind::kResult;
  QTest::keyClick(m_view, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(m_ran.size(), 6u);
}

TEST_F(AcceleratorKeysTest, InstallingAnotherTableRemovesTheOldKeys) {
  m_state.activeTabKind = TabKind::kVerticalText;
  m_state.pageCount = 3;
  m_state.pageIndex = 1;
  Record(ID_NEXT_PAGE);
  Show(155);
  // F3 alone replaces the keys of table 155. ID_NEXT_PAGE keeps its handler and stays enabled, so
  // only a leftover PageDown shortcut could fill m_ran.
  m_keys.Install(&m_window, {{QKeySequence(Qt::Key_F3), ID_NEXT_MATCH_PAGE}}, m_router);
  QTest::keyClick(m_view, Qt::Key_PageDown);
  EXPECT_TRUE(m_ran.empty());
  m_keys.Clear();
  // The handler is set so that a leftover Ctrl+G shortcut for this command would show in the
  // record.
  Record(ID_PAGE_JUMP);
  QTest::keyClick(m_view, Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(m_ran.empty());
}

}  // namespace
