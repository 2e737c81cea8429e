// Kill points of a compaction and of a book's delete, each as the reader runs it, while the file
// system double records every change. Then, for every change k, whole and torn, the file system is
// put in the state a process killed before change k leaves, and the reader starts again as it
// does (StartLocalConnection, its question for a new store answered yes). The start must finish
// or undo what was cut without asking: every book it lists reads its chapter from its package,
// no book committed before is lost (the deleted one is gone once its delete is committed), and
// nothing waits in "construct" or in a journal. A power cut after each reported end keeps what
// was reported.
//
// The normal run checks every kCompactionStride-th point of the compaction, each of which may
// import the store again; ORVI_CRASH_POINTS_LONG=1 checks every one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/library/book_package_reader.h"
#include "service/library/global_id.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/server/content_handler.h"
#include "tests/support/kill_points.h"
#include "tools/book_package/package_writers.h"

namespace orvi::test {
namespace {

// Book DOI to "readable" (its chapter reads), with " image" when its image package lies beside
// its package; under kRows the number of live books the store lists.
using Books = std::map<std::u16string, std::string>;
constexpr char16_t kRows[] = u"(rows)";

const std::vector<std::u16string> kDois = {u"jia", u"yi", u"bing", u"later"};

CBookPackage Version(const std::u16string& doi) {
  CBookPackage book;
  book.doi = doi;
  book.metadataXml = MakeBookMetadataXml({doi, u"書" + doi, u"佚名", u"經部", doi});
  book.chapters = {{u"c1", kMediaDocument, u"第一", MakeChapterMarkup(u"第一", {u"學而時習之" + doi})}};
  return book;
}

std::string Describe(const Books& books) {
  std::string text;
  for (const auto& [doi, state] : books) text += CString(doi).ToUtf8() + ":" + state + " ";
  return text;
}

class StoreChangeKillPointTest : public WithImportingLocalConnection {
 protected:
  void SetUp() override {
    WithImportingLocalConnection::SetUp();
    CScopedLock hold(&CBookStore::GetLock());
    ImportBook(Version(u"jia"), kCacheKindContainer);
    ImportBookWithImages(Version(u"yi"), kCacheKindPackFile);
    ImportBook(Version(u"bing"), kCacheKindContainer);
    ASSERT_EQ(m_connection->FlushAllWithStatus(1), 0);
    m_fs.SyncEverything();
    m_before = Found();
    ASSERT_EQ(Describe(m_before), "(rows):3 bing:readable jia:readable yi:readable image ");
  }

  // The reader started again: the offline start over the folders, as the reader makes it.
  std::string Restart() {
    m_connection.reset();
    CBookStore::ReleaseInstance();
    // The kill closed the log's file.
    CErrorLog::ReleaseInstance();
    CErrorLog::GetInstance()->Open(u"/errors.log", CErrorLog::kFatal);
    bool asked = false;
    CLocalConnectionSettings settings;
    settings.confirmation = [&asked](const CString&) { return asked = true; };
    CString problem;
    const int started = StartLocalConnection(u"/user", u"/program", u"/data", settings, &m_connection, &problem);
    if (asked) return "the start offered a new store";
    return started == 0 ? "" : "does not start: " + problem.ToUtf8();
  }

  Books Found() REQUIRES(CBookStore::GetLock()) {
    Books found;
    CBookStore* store = CBookStore::GetInstance();
    for (const std::u16string& doi : kDois) {
      const int id = store->GetBookIdByDoi(CString(doi));
      if (!IsValidGlobalId(id)) continue;
      std::unique_ptr<BYTE[]> bytes;
      int length = 0;
      CString mimeType;
      const bool reads = store->FetchResource(CString(doi + u"/c1"), bytes, length, mimeType) == 0 && length > 0;
      std::string& state = found[doi];
      state = reads ? "readable" : "unreadable";
      for (const int kind : {kCacheKindContainer, kCacheKindPackFile}) {
        const CString package = store->GetPackagePath(DatabaseOfGlobalId(id), RowOfGlobalId(id), kind);
        if (m_fs.Exists(package.ToUtf8()) && m_fs.Exists(ImagePackagePath(package).ToUtf8())) state += " image";
      }
    }
    const CStoreTable* books = store->GetDatabaseSet().GetMetadataTable(1, store->GetBasePath());
    found[kRows] = std::to_string(books ? books->GetRecordCount() : -1);
    return found;
  }

  // What waits for a compaction: the files of "construct" and the journal.
  std::vector<std::string> Waiting() const {
    std::vector<std::string> waiting;
    for (const std::string& path : m_fs.ListTree()) {
      if ((path.starts_with("/data/construct/") && path.back() != '/') || path == "/data/compaction.xml") {
        waiting.push_back(path);
      }
    }
    return waiting;
  }

  // Restarts and compares the books with those a commit k may have reached left.
  std::string CheckStart(const std::vector<RecordedFlush<Books>>& commits, int64_t k) REQUIRES(CBookStore::GetLock()) {
    if (std::string problem = Restart(); !problem.empty()) return problem;
    if (const std::vector<std::string> waiting = Waiting(); !waiting.empty()) return "waits: " + waiting.front();
    const Books found = Found();
    for (const RecordedFlush<Books>* commit : FlushesReachedAt(commits, k)) {
      if (commit->held == found) return k % 64 == 0 ? WorkOn() : "";
    }
    return Describe(found) + "is not what a commit left: " + Describe(FlushesReachedAt(commits, k).back()->held);
  }

  // A further import, committed, is there after the next start.
  std::string WorkOn() REQUIRES(CBookStore::GetLock()) {
    ImportBook(Version(u"later"), kCacheKindContainer);
    if (HasFailure() || m_connection->FlushAllWithStatus(1) != 0) return "takes no further import";
    if (std::string problem = Restart(); !problem.empty()) return "after a further import: " + problem;
    return Found()[u"later"] == "readable" ? "" : "lost the further import";
  }

  // Runs the compaction as the reader's job does; false when it reported a failure.
  bool Compact() {
    const int count = m_connection->BeginCompact();
    bool imported = count >= 0;
    for (int i = 0; i < count; ++i) imported = m_connection->CompactStep() == 0 && imported;
    return m_connection->FlushAllWithStatus(1) == 0 && imported;
  }

  // Deletes the book as the reader's delete command does: the request, then the flush.
  bool Delete(const CString& doi) {
    RegisterContentHandler();
    int length = 0;
    CString token;
    if (m_connection->Login(u"reader", u"secret", CLocalConnection::kProductName, 0, 201, 1006028, length, token,
                            u"") != 11) {
      return false;
    }
    CString type;
    CString result;
    const int sent =
        CDataSource::SendUserRequest(u"request~ZPM_METADATA.DROP@metadata_doi~" + doi + u"@", type, result);
    m_dropped = m_fs.RecordedChanges();
    return sent == 0 && result.Find(u"success") >= 0 && m_connection->FlushAllWithStatus(1) == 0;
  }

  Books m_before;
  int64_t m_dropped = 0;  // the changes recorded before the delete's flush
};

constexpr int64_t kCompactionStride = 8;

TEST_F(StoreChangeKillPointTest, EveryKillPointOfACompactionStartsWithEveryBookReadable) {
  CScopedLock hold(&CBookStore::GetLock());
  m_fs.StartRecording();
  ASSERT_TRUE(Compact());
  ASSERT_EQ(Waiting(), std::vector<std::string>{});
  ASSERT_EQ(Found(), m_before);
  const std::vector<RecordedFlush<Books>> commits = {{0, 0, m_before}};
  const KillPointRun run = CheckEveryKillPoint(
      m_fs,
      [&](int64_t k) {
        CBookStore::GetLock().AssertHeld();
        return CheckStart(commits, k);
      },
      [](int64_t k) { return !LongKillPointRun() && k % kCompactionStride != 0; });
  EXPECT_EQ(run.problem, "");
  std::printf("compaction kill points: %lld\n", static_cast<long long>(run.checked));
}

TEST_F(StoreChangeKillPointTest, EveryKillPointOfADeleteStartsWithTheBookWholeOrGone) {
  CScopedLock hold(&CBookStore::GetLock());
  m_fs.StartRecording();
  ASSERT_TRUE(Delete(u"yi"));
  Books after = m_before;
  after.erase(u"yi");
  after[kRows] = "2";
  ASSERT_EQ(Found(), after);
  const std::vector<RecordedFlush<Books>> commits = {{0, 0, m_before}, {m_dropped, m_fs.RecordedChanges(), after}};
  const KillPointRun run = CheckEveryKillPoint(m_fs, [&](int64_t k) {
    CBookStore::GetLock().AssertHeld();
    return CheckStart(commits, k);
  });
  EXPECT_EQ(run.problem, "");
  std::printf("delete kill points: %lld\n", static_cast<long long>(run.checked));
}

// A call of the file layer that fails once, or from then on, anywhere in a compaction: once the
// disk is healed, the next start lists only books that read, every other book waits set aside in
// "construct/failed" and the next compaction brings every one back, once. (A single failed write or
// sync of a database's flush is the tables' own floor.)
TEST_F(StoreChangeKillPointTest, AFailedCallAnywhereInACompactionLosesNoBook) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Failure {
    FsCall kind;
    bool persistent;
    int64_t before = 0;  // the calls of the kind before the compaction
    int64_t made = 0;    // and those it made
  };
  std::vector<Failure> failures;
  for (const FsCall kind : {FsCall::kRename, FsCall::kSyncFolder, FsCall::kDelete}) {
    failures.push_back({kind, false});
    failures.push_back({kind, true});
  }
  failures.push_back({FsCall::kWrite, true});
  failures.push_back({FsCall::kSync, true});
  m_fs.StartRecording();  // the state each run goes back to
  for (Failure& failure : failures) failure.before = m_fs.CallCount(failure.kind);
  ASSERT_TRUE(Compact());
  for (Failure& failure : failures) failure.made = m_fs.CallCount(failure.kind) - failure.before;
  for (const Failure& failure : failures) {
    for (int64_t n = 1; n <= failure.made; n += LongKillPointRun() ? 1 : kCompactionStride) {
      SCOPED_TRACE("call " + std::to_string(static_cast<int>(failure.kind)) + ", number " + std::to_string(n) +
                   (failure.persistent ? " and on" : ""));
      m_fs.KillAt(0);
      ASSERT_EQ(Restart(), "");
      if (failure.persistent) {
        m_fs.FailCallsFrom(failure.kind, static_cast<int>(n));
      } else {
        m_fs.FailCall(failure.kind, static_cast<int>(n));
      }
      Compact();
      m_fs.Heal();
      ASSERT_EQ(Restart(), "");
      Books found = Found();
      const std::vector<std::string> tree = m_fs.ListTree();
      const auto setAsideBooks = std::count_if(tree.begin(), tree.end(), [](const std::string& path) {
        return path.starts_with("/data/construct/failed/") && (path.ends_with(".pkg") || path.ends_with(".pkg2"));
      });
      for (const auto& [doi, state] : found) {
        EXPECT_TRUE(doi == kRows || state.starts_with("readable")) << Describe(found);
      }
      // A step that failed after its commit keeps its copy set aside too: the book is there twice.
      EXPECT_GE(found.size() + setAsideBooks, m_before.size()) << Describe(found);
      ASSERT_TRUE(Compact());
      EXPECT_EQ(Describe(Found()), Describe(m_before));
      if (HasFailure()) return;
    }
  }
}

// What a compaction or a delete reported done survives a power cut right after.
TEST_F(StoreChangeKillPointTest, APowerCutAfterTheReportedEndKeepsWhatWasReported) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_TRUE(Compact());
  m_fs.Crash();
  ASSERT_EQ(Restart(), "");
  EXPECT_EQ(Waiting(), std::vector<std::string>{});
  EXPECT_EQ(Describe(Found()), Describe(m_before));

  ASSERT_TRUE(Delete(u"jia"));
  m_fs.Crash();
  ASSERT_EQ(Restart(), "");
  Books after = m_before;
  after.erase(u"jia");
  after[kRows] = "2";
  EXPECT_EQ(Describe(Found()), Describe(after));
}

}  // namespace
}  // namespace orvi::test
