/*
 * Runs the whole offline start-up, COrviReaderApp driving a CReaderShell, and checks the outcome
 * the user would see: a maximised frame, or one message and no window. The fixture fills a program
 * folder and a home folder, and the data source answers from scripted replies. The failing case
 * reuses SetUp to rebuild both folders for each file it takes away.
 */
#include "ui/frame/reader_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "platform/gui/gui_application.h"
#include "service/local/offline_account.h"
#include "ui/app/start_up_test_environment.h"
#include "ui/frame/main_frame.h"
#include "ui/platform/qt_text.h"

namespace {

namespace fs = std::filesystem;

// The unique_ptr takes over the pointer that GetInstance gives, so whoever receives the connection
// deletes it.
std::unique_ptr<CDataSource> ConnectFake(const COfflineFolders&, CString*) {
  return std::unique_ptr<CDataSource>(CDataSource::GetInstance(0));
}

// Looks at the top-level widgets of the whole application, not just the shell's frame, so a splash
// or dialog left open counts too.
bool AnyWindowShown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible()) return true;
  }
  return false;
}

// Notes the keys that arrive at the watched object and returns false, so the object still gets
// them. Qt runs filters on the application before those on an object, so a key swallowed there
// leaves no entry here.
class CKeyRecorder : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
    return false;
  }
  std::vector<int> keys;
};

// Offline start-up on the fake connection, with a program folder made of the shipped files.
class ReaderShellTest : public ::testing::Test, protected CStartUpTestEnvironment {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  // Needs folders without these files: fs::copy and copy_file are given no overwrite option and
  // throw when a target exists.
  void SetUp() override {
    const fs::path source(orvi::test::SourceDir());
    fs::create_directories(m_program.Join("data/html"));
    fs::copy(source / "etc", m_program.Join("etc"));
    fs::copy(source / "res", m_program.Join("res"));
    fs::copy_file(source / "config.xml", m_program.Join("config.xml"));
    std::ofstream(m_program.Join("data/html/blank.htm")) << "<html></html>";
    fs::create_directories(m_home.Join("Dorat_OrviReader"));
    ASSERT_TRUE(SaveOfflineAccount(CString::FromUtf8(m_home.Join("Dorat_OrviReader/")), {u"reader", u"s3cret"}));
    m_fake.Script().ScriptReply(u"request~ZPM_USER_INFO.GET@", CFakeReply::Text(u"<markers maxid='1'/>"));
    m_fake.Script().ScriptReply(u"request~ZPM_SETTING.GET@", CFakeReply::Text(u"<setting/>"));
    m_fake.Script().ScriptReply(u"request~ZPM_USER.GET@", CFakeReply::Text(u"<record><user/></record>"));
  }
};

TEST_F(ReaderShellTest, OfflineStartOpensTheMaximisedFrameWithTheOfflineMenus) {
  // Made before the app, which holds a pointer to it: locals are destroyed in reverse order, so
  // the shell outlives the app.
  CReaderShell shell;
  COrviReaderApp app(StartMode::kOffline, &shell, ConnectFake);
  ASSERT_TRUE(app.InitInstance());
  CMainFrame* frame = shell.Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("栖文阅读器"));
  EXPECT_EQ(frame->GetMenuResourceId(), 148);
  EXPECT_EQ(frame->menuBar()->actions().size(), 6);
  EXPECT_FALSE(frame->windowIcon().isNull());
  // The tools' cursors reached the display settings.
  EXPECT_NE(CDisplaySettings::GetInstance()->GetCursor(0), nullptr);

  // F5 reaches no window: neither the views nor a key of the frame see it.
  CKeyRecorder recorder;
  QWidget* view = frame->GetTabView()->Widget();
  view->installEventFilter(&recorder);
  QTest::keyClick(view, Qt::Key_F5);
  // The A shows that the recorder works; without it, an empty list would not prove that F5 was
  // held back.
  QTest::keyClick(view, Qt::Key_A);
  EXPECT_EQ(recorder.keys, (std::vector<int>{Qt::Key_A}));
  EXPECT_EQ(app.ExitInstance(), 0);
}

// A missing picture or table ends start-up with a message that names it, and no window shows.
TEST_F(ReaderShellTest, AMissingResourceEndsStartUpWithItsName) {
  for (const char* file : {"res/cursor_147.png", "res/bitmap_163.png", "res/bitmap_166.png", "res/icon_128.png",
                           "res/menus.xml", "res/accelerators.xml"}) {
    // Both folders are emptied before SetUp is called by hand, as its copies fail on files left
    // from the round before.
    for (const orvi::test::TempFolder* folder : {&m_program, &m_home}) {
      fs::remove_all(folder->path());
      fs::create_directories(folder->path());
    }
    SetUp();
    ASSERT_TRUE(fs::remove(m_program.Join(file))) << file;
    // Cleared so that the count of one below belongs to this file alone.
    m_messages.clear();
    {
      CReaderShell shell;
      COrviReaderApp app(StartMode::kOffline, &shell, ConnectFake);
      EXPECT_FALSE(app.InitInstance()) << file;
      EXPECT_EQ(shell.Frame(), nullptr) << file;
      EXPECT_FALSE(AnyWindowShown()) << file;
      // An ASSERT, since the next line reads the first message.
      ASSERT_EQ(m_messages.size(), 1u) << file;
      EXPECT_NE(m_messages[0].Find(fs::path(file).filename().u16string()), -1) << m_messages[0].ToUtf8();
    }
  }
}

}  // namespace
