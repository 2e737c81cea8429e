// The user's markers across the exit and the next start, killed before every change: the exit
// saves the store, sends the file into the library (stored by the in-process server) and deletes
// it; the next start fetches it. Everything runs offline on the real stack over the file layer's
// fault double; each kill is followed by a start through the application's own path, which must
// bring back the state of the last markers file saved anywhere and go on working.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/file_util.h"
#include "common/xml_access.h"
#include "page/marker_store.h"
#include "platform/file_system.h"
#include "platform/gui/gui_application.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/server/account_password.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/kill_points.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tools/sample_library/sample_library.h"
#include "ui/app/reader_app.h"
#include "ui/platform/message_sink.h"

namespace orvi::test {
namespace {

constexpr char kProfile[] = "/home/Dorat_OrviReader/";

// The windows as the markers path needs them: none.
class CHeadlessShell : public CAppShell {
 public:
  bool RunLoginDialog(COrviReaderApp&) override { return false; }
  bool CreateMainWindow(COrviReaderApp&) override { return true; }
};

// What a markers text holds, in a form that shows a mix: its maxid and its article ids.
std::string Summary(const CString& text) {
  const CXmlDocumentPtr document = LoadXmlString(text);
  if (!document) return "(not xml)";
  std::string summary = "maxid " + document->GetDocumentElement().GetAttribute(u"maxid").ToUtf8();
  for (const CXmlNode& article : document->SelectNodes(u"//article")) {
    summary += " " + article.GetAttribute(u"id").ToUtf8();
  }
  return summary;
}

// How the process ends: killed (what it wrote stays), or killed and the machine then loses
// what was not synced.
struct Ending {
  const char* name;
  bool crash;
};
void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

class MarkersKillPointTest : public ::testing::TestWithParam<Ending> {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  void SetUp() override {
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    const std::string source = SourceDir();
    for (const char* file : {"config.xml", "etc/context.xml", "etc/version.xml", "etc/reader.xml"}) {
      m_fs.PutFile(std::string("/program/") + file, ReadAll(GetPosixFileSystem(), source + "/" + file));
    }
    m_fs.PutFile("/program/data/html/blank.htm", "<html></html>");
    m_fs.PutFolder("/program/xslt");
    const std::filesystem::path package = source + "/tests/fixtures/chinese_poetry";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(package)) {
      if (!entry.is_regular_file()) continue;
      m_fs.PutFile("/package/" + std::filesystem::relative(entry.path(), package).string(),
                   ReadAll(GetPosixFileSystem(), entry.path().string()));
    }
    m_fs.PutFolder(kProfile);
    CSampleLibraryReport report;
    CString problem;
    ASSERT_EQ(
        BuildSampleLibrary({u"/package/", u"/data/", CString::FromUtf8(kProfile), u"/program/"}, &report, &problem), 0)
        << problem.ToUtf8();
    Reset();
  }
  void TearDown() override {
    m_app.reset();
    CMarkerStore::ReleaseInstance();
    Reset();
  }

  // What the offline start installs goes, so that the next start installs it afresh.
  static void Reset() {
    ClearOfflineStart();
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  }

  // Starts the reader offline; the summary of its markers store, or why it did not start.
  std::string Start() {
    m_app = std::make_unique<COrviReaderApp>(StartMode::kOffline, &m_shell);
    if (!m_app->InitInstance()) {
      m_app.reset();
      Reset();
      return "does not start: " + (m_messages.empty() ? std::string() : m_messages.back().ToUtf8());
    }
    m_userFolder = m_app->GetUserFolder();
    return Summary(CMarkerStore::GetInstance()->GetDocument()->GetXml());
  }
  void Exit() {
    m_app->ExitInstance();
    m_app.reset();
    Reset();
  }
  // A change of the session's markers, as the reader's commands make it: an article added for
  // the book key, and the article of gone removed.
  static void Change(const CString& book, const CString& gone) {
    CMarkerStore* store = CMarkerStore::GetInstance();
    ASSERT_TRUE(store->FindArticle(book, true));
    store->DeleteArticle(gone);
  }

  // The summaries of every markers file saved in the per-user folder or the library, as the
  // kill left them (temporary files of unfinished writes are not saved files).
  std::set<std::string> SavedStates() const {
    std::set<std::string> states;
    for (const std::string& path : m_fs.ListTree()) {
      const std::string name = path.substr(path.rfind('/') + 1);
      const bool markers = name == "reader_mark.xml" || name == "reader_mark.unsent.xml" ||
                           (name.starts_with("mark_") && name.ends_with(".xml"));
      if (markers) states.insert(Summary(ReadUnicodeTextFile(CString::FromUtf8(path))));
    }
    return states;
  }

  // Starts after the kill; "" when the store holds the expected state and the reader goes on
  // (every eighth point, every point in a long run: one more change through an exit and a start).
  std::string CheckKillPoint(int64_t k) {
    const std::set<std::string> saved = SavedStates();
    const std::string expected = saved.count(m_new) ? m_new : m_old;
    const std::string got = Start();
    if (got != expected) return "markers " + got + ", expected " + expected;
    if (LongKillPointRun() || k % 8 == 0) {
      Change(u"later/c3", u"none");
      Exit();
      const std::string later = Start();
      if (later.find("later/c3") == std::string::npos) return "the next session's change is lost: " + later;
    }
    Exit();
    return "";
  }

  // Every kill point of the recording, whole and torn, checked by check ("" when sound; by
  // default CheckKillPoint); the number of points tried.
  int64_t CheckEveryKillPoint(int64_t changes, const std::function<std::string(int64_t k)>& check = nullptr) {
    int64_t points = 0;
    for (bool torn : {false, true}) {
      for (int64_t k = 0; k <= changes; ++k) {
        // A crash drops the torn half of a write with the rest of what was not synced.
        if (torn && (GetParam().crash || m_fs.RecordedCall(k) != FsCall::kWrite)) continue;
        m_fs.KillAt(k, torn);
        if (GetParam().crash) m_fs.Crash();
        ++points;
        const std::string problem = check ? check(k) : CheckKillPoint(k);
        EXPECT_EQ(problem, "") << "kill before change " << k << " of " << changes << (torn ? ", torn" : "");
        if (!problem.empty()) return points;
      }
    }
    return points;
  }

  FaultFileSystem m_fs;
  ScopedFileSystem m_scope{m_fs};
  ScopedVariable m_program{"ORVI_PROGRAM_DIR", "/program"};
  ScopedVariable m_home{"USERPROFILE", "/home"};
  ScopedVariable m_data{"ORVI_DATA_DIR", "/data/"};
  ScopedVariable m_locale{"LC_ALL", "zh_CN.UTF-8"};
  std::vector<CString> m_messages;
  // A kept copy is always taken up again.
  ScopedMessagePresenter m_presenter{[this](const CString& text, UINT) {
    m_messages.push_back(text);
    return IDYES;
  }};
  CHeadlessShell m_shell;
  std::unique_ptr<COrviReaderApp> m_app;
  CString m_userFolder;
  std::string m_old;
  std::string m_new;
};

TEST_P(MarkersKillPointTest, EveryKillPointOfTheExitAndTheNextStartKeepsTheLastSavedMarkers) {
  // The library holds the old markers; the last session changed them.
  ASSERT_EQ(Start(), "maxid 1");
  Change(u"lunyu/c1", u"none");
  m_old = Summary(CMarkerStore::GetInstance()->GetDocument()->GetXml());
  Exit();
  ASSERT_EQ(Start(), m_old);
  Change(u"mengzi/c2", u"lunyu/c1");
  m_new = Summary(CMarkerStore::GetInstance()->GetDocument()->GetXml());
  ASSERT_NE(m_new, m_old);

  // The exit and the start that fetches the markers again.
  m_fs.StartRecording();
  Exit();
  ASSERT_EQ(Start(), m_new);
  const int64_t changes = m_fs.RecordedChanges();
  Exit();
  ASSERT_GT(changes, 10);
  int64_t points = CheckEveryKillPoint(changes);
  if (HasFailure()) return;

  // A start that finds the file an exit saved and did not send: the first kill point after
  // which the session's markers are only in the per-user folder.
  int64_t unsent = 0;
  for (; unsent <= changes; ++unsent) {
    m_fs.KillAt(unsent);
    if (Summary(ReadUnicodeTextFile(m_userFolder + kMarkersFileName)) == m_new) break;
  }
  ASSERT_LE(unsent, changes);
  m_fs.StartRecording();
  ASSERT_EQ(Start(), m_new);
  const int64_t offered = m_fs.RecordedChanges();
  Exit();
  points += CheckEveryKillPoint(offered);
  RecordProperty("kill_points", static_cast<int>(points));
}

// The first start in an empty library folder: the library made at the user's yes, the offline
// account given to it. Every kill point must leave a start that logs in, whatever it asks.
TEST_P(MarkersKillPointTest, EveryKillPointOfTheFirstStartLeavesAStartThatLogsIn) {
  for (const std::string& path : m_fs.ListTree()) {
    if (path.starts_with("/data/") && path.back() != '/') {
      ASSERT_TRUE(m_fs.Delete(path));
    }
  }
  m_fs.SyncEverything();
  m_fs.StartRecording();
  ASSERT_EQ(Start().rfind("does not start", 0), std::string::npos);
  const int64_t changes = m_fs.RecordedChanges();
  Exit();
  ASSERT_GT(changes, 10);
  const int64_t points = CheckEveryKillPoint(changes, [this](int64_t) {
    const std::string got = Start();
    if (got.rfind("does not start", 0) == 0) return got;
    Exit();
    return std::string();
  });
  RecordProperty("kill_points", static_cast<int>(points));
}

INSTANTIATE_TEST_SUITE_P(Endings, MarkersKillPointTest,
                         ::testing::Values(Ending{"killed", false}, Ending{"crashed", true}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvi::test
