// A bookmark and an emendation made in a session of the reader outlive a kill of the reader: the
// reader runs in a process of its own (this test program again, on the same folders), makes the
// change through the page view's context menu and its dialog, and is killed with SIGKILL. The
// next start asks to send the last session's markers, and after yes it has the change.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/xml_access.h"
#include "page/marker_store.h"
#include "page/page_holder.h"
#include "page/page_root.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/end_to_end/widget_answers.h"
#include "ui/frame/reader_view_pane.h"
#include "ui/views/holder_page.h"
#include "ui/views/orvi_base_view.h"
#include "ui/views/reader_view.h"

extern char** environ;

namespace {

// What the killed reader's process is given: the folders' root and the change to make.
constexpr char kRootVariable[] = "ORVI_KILLED_READER_ROOT";
constexpr char kChangeVariable[] = "ORVI_KILLED_READER_CHANGE";
constexpr char kChildTest[] = "KilledReaderTest.DISABLED_MakesItsChangeAndIsKilled";
constexpr char16_t kNote[] = u"眉批";
constexpr char16_t kCorrection[] = u"悅";

class KilledReaderTest : public orvi::test::ReaderOfflineTest {
 protected:
  void SetUp() override {
    // The killed reader's process works on the folders of the test that started it.
    if (const char* root = std::getenv(kRootVariable)) {
      setenv("USERPROFILE", (std::string(root) + "/home").c_str(), 1);
      setenv("ORVI_DATA_DIR", (std::string(root) + "/data/").c_str(), 1);
      SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
      return;
    }
    ReaderOfflineTest::SetUp();
  }

  // Runs the reader in a process of its own that makes the change and is killed; true when it
  // ended by SIGKILL within three minutes.
  bool RunKilledReader(const char* change) {
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    const std::string filter = std::string("--gtest_filter=") + kChildTest;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(filter.c_str()),
                               const_cast<char*>("--gtest_also_run_disabled_tests"), nullptr};
    orvi::test::ScopedVariable root(kRootVariable, m_root.path().c_str());
    orvi::test::ScopedVariable what(kChangeVariable, change);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
      if (waited == 1800) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the reader's process did not end";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // The texts of the article's bookmarks and emendations in the markers store.
  static std::vector<CString> Entries() {
    std::vector<CString> entries;
    const CXmlNode article = CMarkerStore::GetInstance()->FindArticle(u"lunyu/c1", false);
    if (!article) return entries;
    for (const CXmlNode& entry : article.GetChildNodes()) {
      if (entry.GetName() == u"marker") entries.push_back(u"marker " + entry.GetText());
      if (entry.GetName() == u"emendation") entries.push_back(u"emendation " + entry.GetAttribute(u"target"));
    }
    return entries;
  }
};

// The reader's own process: the page of the Analects' first chapter, the change through the
// context menu, and the kill. Any failure ends the process with status 1 instead.
TEST_F(KilledReaderTest, DISABLED_MakesItsChangeAndIsKilled) {
  const char* change = std::getenv(kChangeVariable);
  if (change == nullptr) GTEST_SKIP() << "run by the test of the killed reader";
  CMainFrame* frame = StartReaderShown();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->GetReaderDoc()->OpenLocation(u"經部/四書類//論語/学而篇", u"lunyu/c1", ScrollRequest::kKeep,
                                                MatchOperation::kFirst),
            0);
  QTest::qWait(100);
  COrviBaseView* view = dynamic_cast<CReaderViewPane*>(frame->GetTabView())->View()->GetPageView(1);
  const size_t before = Entries().size();
  if (std::string(change) == "bookmark") {
    orvi::test::WhenPopupShows(ID_ADD_BOOKMARK_WITH_NOTE);
    orvi::test::WhenModalShows([](QWidget* dialog) {
      orvi::test::TypeText(dialog->findChild<QWidget*>(QStringLiteral("1028")), QString::fromStdU16String(kNote));
      orvi::test::Click(dialog, QStringLiteral("1"));
    });
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(200, 160));
  } else {
    // Two characters of the second column dragged over, then the menu at the selection.
    const CPageElement* block = static_cast<const CElementContainer*>(PageHolderOf(*frame->GetReaderDoc())->GetPage());
    for (int level = 0; level < 2; ++level) block = static_cast<const CElementContainer*>(block)->GetChild(0);
    const RECT column = static_cast<const CElementContainer*>(block)->GetChild(1)->GetRect(true);
    const double zoom = frame->GetReaderDoc()->GetZoom(true);
    const POINT scroll = view->GetScrollPosition();
    const int x = static_cast<int>((column.left + column.right) / 2 * zoom) - scroll.x;
    const QPoint from(x, static_cast<int>((column.top + 2) * zoom) - scroll.y);
    const QPoint to(x, static_cast<int>((column.top + 70) * zoom) - scroll.y);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    orvi::test::WhenPopupShows(ID_ADD_EMENDATION);
    orvi::test::WhenModalShows([](QWidget* dialog) {
      orvi::test::TypeText(dialog->findChild<QWidget*>(QStringLiteral("1030")), QString::fromStdU16String(kCorrection));
      orvi::test::Click(dialog, QStringLiteral("1"));
    });
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, to);
  }
  QTest::qWait(200);
  EXPECT_EQ(Entries().size(), before + 1);
  if (HasFailure()) _exit(1);
  std::filesystem::remove_all(m_root.path());  // this process's own, unused
  kill(getpid(), SIGKILL);
}

TEST_F(KilledReaderTest, ABookmarkAndAnEmendationOutliveAKilledReader) {
  std::vector<CString> expected;
  for (const char* change : {"bookmark", "emendation"}) {
    SCOPED_TRACE(change);
    ASSERT_TRUE(RunKilledReader(change));
    expected.push_back(std::string(change) == "bookmark" ? u"marker " + CString(kNote)
                                                         : u"emendation " + CString(kCorrection));

    // The next start offers the last session's markers; yes sends them and they are back.
    m_messages.clear();
    ScopedMessagePresenter yes([this](const CString& text, UINT) {
      m_messages.push_back(text);
      return IDYES;
    });
    ASSERT_NE(StartReaderShown(), nullptr);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], m_app->GetUiText(u"unsent_markers_offer"));
    EXPECT_EQ(Entries(), expected);
    ExitReader();
  }
}

}  // namespace
