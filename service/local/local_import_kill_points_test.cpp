// Kill points of the offline import: books imported, one re-imported before and one after a
// FlushAll, a user data file copied in and replaced, and a compaction, while the file system double records every
// change. Then, for every change k, whole and torn, the file system is put in the state a process killed before change
// k leaves and the reader's connection starts again (Init, which undoes or finishes a compaction the kill cut short).
// Every book must be there as a commit k may have reached left it, its chapter readable from its package, and the
// store must take and keep a further import.
//
// The normal run checks every point of a short workload but the compaction's, of which it checks
// every sixteenth; ORVI_CRASH_POINTS_LONG=1 checks every point of a longer one.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/file_util.h"
#include "common/status_codes.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "tests/support/kill_points.h"
#include "tools/book_package/package_writers.h"

namespace orvi::test {
namespace {

// Book DOI to the title of the version held; under kUserData, the user data file's text.
using Books = std::map<std::u16string, std::u16string>;
constexpr char16_t kUserData[] = u"(user data)";
constexpr char kUserDataFile[] = "/data/home/U_00000001.data";
using Commit = RecordedFlush<Books>;

const std::vector<std::u16string> kDois = {u"lunyu", u"mengzi", u"later"};

CBookPackage Version(const std::u16string& doi, const std::u16string& title) {
  CBookPackage book;
  book.doi = doi;
  book.metadataXml = MakeBookMetadataXml({doi, title, u"佚名", u"經部", doi});
  book.chapters = {{u"c1", kMediaDocument, u"第一", MakeChapterMarkup(u"第一", {u"學而時習之" + title})}};
  return book;
}

class LocalImportKillPointTest : public WithImportingLocalConnection {
 protected:
  // The reader started again after the kill: a new store and connection on the folder.
  bool Restart() {
    m_connection.reset();
    CBookStore::ReleaseInstance();
    m_connection.reset(static_cast<CLocalConnection*>(CDataSource::GetInstance(0)));
    return m_connection && m_connection->Init(u"", u"127.0.0.1", 0, u"/program", u"/data");
  }

  // The books the store lists, each with its title; "unreadable" for one whose chapter does not read.
  Books Found() const REQUIRES(CBookStore::GetLock()) {
    Books found;
    CBookStore* store = CBookStore::GetInstance();
    for (const std::u16string& doi : kDois) {
      CString title;
      const int id = store->GetBookIdAndTitle(1, CString(doi), title);
      if (id < 0) continue;
      std::unique_ptr<BYTE[]> bytes;
      int length = 0;
      CString mimeType;
      const bool reads = store->FetchResource(CString(doi + u"/c1"), bytes, length, mimeType) == 0 && length > 0;
      found[doi] = reads ? title.str() : u"unreadable";
    }
    if (const std::u16string data = UserData(); !data.empty()) found[kUserData] = data;
    return found;
  }

  // The user data file's text, "" when there is none.
  std::u16string UserData() const {
    const std::optional<std::string> bytes = m_fs.GetFile(kUserDataFile);
    return bytes ? CString::FromUtf8(*bytes).str() : u"";
  }

  static std::string Describe(const Books& books) {
    std::string text;
    for (const auto& [doi, title] : books) text += CString(doi).ToUtf8() + ":" + CString(title).ToUtf8() + " ";
    return text.empty() ? "no book" : text;
  }

  // Imports the version and notes what the store then holds uncommitted.
  void Import(const std::u16string& doi, const std::u16string& title) {
    ImportBook(Version(doi, title), kCacheKindContainer);
    m_now[doi] = title;
  }

  // Copies a user data file in as the reader does, its own commit (taken after a FlushAll, so
  // that no book waits uncommitted).
  void ImportUserData(const std::u16string& text) {
    const int64_t begin = m_fs.RecordedChanges();
    const std::string bytes = CString(text).ToUtf8();
    ASSERT_EQ(WriteFileData(bytes.data(), static_cast<int>(bytes.size()), u"/upload/data", 1), 1);
    int transfer = 0;
    int file = 0;
    ASSERT_EQ(m_connection->ClearCache(transfer), 0);
    ASSERT_EQ(m_connection->NewCacheFile(transfer, kCacheKindUserData, file), 0);
    ASSERT_EQ(m_connection->CopyCacheFile(transfer, kCacheKindUserData, file, u"/upload/data"), 0);
    ASSERT_EQ(m_connection->ImportPackage(transfer, kCacheKindUserData, file, 1), 0);
    ASSERT_EQ(UserData(), text);
    m_now[kUserData] = text;
    m_commits.push_back({begin, m_fs.RecordedChanges(), m_now});
  }

  // The commit of the reader's FlushAll, or of a whole compaction.
  void CommitAll(bool compact) {
    const int64_t begin = m_fs.RecordedChanges();
    if (compact) {
      m_compactions.push_back(begin);
      const int count = m_connection->BeginCompact();
      for (int i = 0; i < count; ++i) ASSERT_EQ(m_connection->CompactStep(), 0) << i;
    }
    ASSERT_EQ(m_connection->FlushAll(1), 0);
    m_commits.push_back({begin, m_fs.RecordedChanges(), m_now});
  }

  void RunWorkload(bool longer) {
    m_commits = {{0, 0, {}}};
    m_fs.StartRecording();
    Import(u"lunyu", u"論語");
    CommitAll(false);
    ImportUserData(u"書籤一");
    Import(u"mengzi", u"孟子");
    Import(u"lunyu", u"論語集注");  // a re-import of a committed book before the FlushAll
    CommitAll(false);
    ImportUserData(u"書籤二");
    if (longer) {
      Import(u"lunyu", u"論語正義");  // and one that a compaction commits
      CommitAll(true);
      Import(u"mengzi", u"孟子注疏");
      CommitAll(false);
    }
    CommitAll(true);
  }

  std::string CheckKillPoint(int64_t k) REQUIRES(CBookStore::GetLock()) {
    if (!Restart()) {
      const CStoreFault& fault = GetLocalLibrary()->GetOpenFault();
      return "does not start (fault " + std::to_string(static_cast<int>(fault.kind)) + ", " + fault.path.ToUtf8() + ")";
    }
    const Books found = Found();
    for (const Commit* commit : FlushesReachedAt(m_commits, k)) {
      if (commit->held == found) return "";
    }
    return Describe(found) + ", not what a commit left (" + Describe(FlushesReachedAt(m_commits, k).back()->held) + ")";
  }

  // A further import, committed, is there after the next start.
  std::string WorkOn() REQUIRES(CBookStore::GetLock()) {
    ImportBook(Version(u"later", u"後來"), kCacheKindContainer);
    if (HasFailure()) return "takes no further import";
    if (m_connection->FlushAll(1) != 0 || !Restart()) return "does not start after a further import";
    return Found()[u"later"] == u"後來" ? "" : "lost the further import";
  }

  // Checks the kill point, and now and then that the store goes on working there.
  std::string CheckAndWorkOn(int64_t k) REQUIRES(CBookStore::GetLock()) {
    // The kill closed the log's file.
    CErrorLog::ReleaseInstance();
    CErrorLog::GetInstance()->Open(u"/errors.log", CErrorLog::kFatal);
    const std::string problem = CheckKillPoint(k);
    return problem.empty() && k % 128 == 0 ? WorkOn() : problem;
  }

  // The normal run tries every kCompactionStride-th point of a compaction: the start after each
  // such kill may import the store again, which costs ten times a start.
  static constexpr int64_t kCompactionStride = 16;
  bool InCompaction(int64_t k) const {
    for (const int64_t begin : m_compactions) {
      for (const Commit& commit : m_commits) {
        if (commit.begin == begin && k >= begin && k < commit.end) return true;
      }
    }
    return false;
  }

  Books m_now;
  std::vector<Commit> m_commits;
  std::vector<int64_t> m_compactions;  // where each compaction began
};

TEST_F(LocalImportKillPointTest, EveryKillPointOfImportsReimportsFlushesAndACompactionLeavesACommit) {
  CScopedLock hold(&CBookStore::GetLock());
  RunWorkload(LongKillPointRun());
  if (HasFailure()) return;
  const auto check = [this](int64_t k) {
    CBookStore::GetLock().AssertHeld();  // run by the kill-point loop of the test body
    return CheckAndWorkOn(k);
  };
  const KillPointRun run = CheckEveryKillPoint(
      m_fs, check, [this](int64_t k) { return !LongKillPointRun() && InCompaction(k) && k % kCompactionStride != 0; });
  EXPECT_EQ(run.problem, "");
  std::printf("import kill points: %lld\n", static_cast<long long>(run.checked));
}

}  // namespace
}  // namespace orvi::test
