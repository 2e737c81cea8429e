// Kill points of the local library: its first start in an empty folder (database 1 and
// dbinfo.xml made), then a seeded mix of books added and deleted with their chapters, committed
// by closing the databases, runs while the file system double records every change. Then, for
// every change k, whole and torn, the file system is put in the state a process killed before
// change k leaves and the library is started again as the reader starts it (Open, a yes to its
// question for a new library): it must open, leave no temporary of a killed write, hold exactly
// the books and chapters of a commit k may have reached, and take a new book that a later start
// finds.
//
// The normal run covers a short workload; ORVI_CRASH_POINTS_LONG=1 runs a longer one.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/atomic_write.h"
#include "service/library/global_id.h"
#include "service/library/library_fixture_for_tests.h"
#include "tests/support/kill_points.h"

namespace orvi::test {
namespace {

// Book DOI to its chapters' entries.
using Books = std::map<std::u16string, std::set<std::u16string>>;
using Commit = RecordedFlush<Books>;

const std::vector<std::u16string> kDois = {u"10.1-LY", u"10.1-MZ", u"10.1-DX", u"10.1-ZY", u"10.1-SJ", u"10.1-SS"};
const std::vector<std::u16string> kEntries = {u"c1", u"c2", u"c3"};

class LocalLibraryKillPointTest : public WithLocalLibrary {
 protected:
  // The folder as a new user has it: the storage folder and the scheme file, nothing else.
  void EmptyTheLibraryFolder() REQUIRES(CBookStore::GetLock()) {
    Library().CloseDatabases();
    CBookStore::ReleaseInstance();
    std::vector<std::string> paths = m_fs.ListTree();
    for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
      const bool below = path->rfind("/lib/storage/", 0) == 0 || path->rfind("/lib/log/", 0) == 0;
      if (!below || *path == "/lib/storage/") continue;
      ASSERT_TRUE(path->back() == '/' ? m_fs.DeleteFolder(path->substr(0, path->size() - 1)) : m_fs.Delete(*path));
    }
    m_fs.SyncEverything();
  }

  // Starts the library as the reader does, answering yes to the question for a new library.
  static int Start() REQUIRES(CBookStore::GetLock()) {
    CBookStore::ReleaseInstance();
    Library().SetConfirmation([](const CString&) { return true; });
    return Library().Open({kBase, {}, {}, {}, {}}, true);
  }

  static TestBook BookOf(const std::u16string& doi, const std::set<std::u16string>& entries) {
    TestBook book{CString(doi), u"經部/易類", CString(u"書" + doi)};
    for (const std::u16string& entry : entries) {
      book.chapters.push_back({CString(entry), DocumentMarkup(CString(u"學而時習之" + entry))});
    }
    return book;
  }

  // Under recording: the first start, then the seeded adds, deletes and commits.
  void RunWorkload(unsigned seed, int operations) REQUIRES(CBookStore::GetLock()) {
    m_commits.clear();
    EmptyTheLibraryFolder();
    if (HasFatalFailure()) return;
    m_fs.StartRecording();
    ASSERT_EQ(Start(), 1) << Logged();
    Books now;
    auto commit = [&](int64_t begin) REQUIRES(CBookStore::GetLock()) {
      Library().CloseDatabases();
      ASSERT_EQ(Library().Open({kBase, {}, {}, {}, {}}, false), 1) << Logged();
      m_commits.push_back({begin, m_fs.RecordedChanges(), now});
    };
    commit(0);
    std::mt19937 random(seed);
    for (int op = 0; op < operations; ++op) {
      const std::u16string& doi = kDois[random() % kDois.size()];
      const unsigned choice = random() % 100;
      if (choice < 30) {
        commit(m_fs.RecordedChanges());
      } else if (now.contains(doi)) {
        ASSERT_EQ(Library().DeleteBook(1, CString(doi)), 0) << Logged();
        now.erase(doi);
      } else {
        std::set<std::u16string> entries;
        for (const std::u16string& entry : kEntries) {
          if (random() % 2 == 0) entries.insert(entry);
        }
        const AddedBook added = AddTestBook(1, BookOf(doi, entries));
        ASSERT_GE(added.bookId, 0);
        now[doi] = entries;
      }
      if (HasFailure()) return;
    }
    commit(m_fs.RecordedChanges());
  }

  // The books and chapters the started library finds through its lookups.
  static Books Found() REQUIRES(CBookStore::GetLock()) {
    Books found;
    for (const std::u16string& doi : kDois) {
      if (!IsValidGlobalId(Library().GetBookIdByDoi(CString(doi)))) continue;
      std::set<std::u16string>& entries = found[doi];
      for (const std::u16string& entry : kEntries) {
        if (Library().ChapterExists(CString(doi + u"/" + entry))) entries.insert(entry);
      }
    }
    return found;
  }

  static std::string Describe(const Books& books) {
    std::string text;
    for (const auto& [doi, entries] : books) {
      text += CString(doi).ToUtf8() + "(" + std::to_string(entries.size()) + ") ";
    }
    return text.empty() ? "no book" : text;
  }

  std::string CheckKillPoint(int64_t k) REQUIRES(CBookStore::GetLock()) {
    if (Start() != 1) {
      const CStoreFault& fault = Library().GetOpenFault();
      return "does not start (fault " + std::to_string(static_cast<int>(fault.kind)) + ", " + fault.path.ToUtf8() + ")";
    }
    for (const std::string& path : m_fs.ListTree()) {
      const std::string name = path.substr(path.rfind('/') + 1);
      if (IsReplacementTemporaryName(name)) return "the start left the temporary " + path;
    }
    const Books found = Found();
    const std::vector<const Commit*> reached = FlushesReachedAt(m_commits, k);
    // Before the first start is done, a start makes the library it did not finish.
    const bool fresh = k < m_commits[0].end && found.empty();
    for (const Commit* commit : reached) {
      if (commit->held == found || fresh) return "";
    }
    return Describe(found) + ", not what a commit left (" + Describe(reached.back()->held) + ")";
  }

  // A new book, committed, is found by the next start.
  std::string WorkOn() REQUIRES(CBookStore::GetLock()) {
    const AddedBook added = AddTestBook(1, BookOf(u"10.1-NEW", {u"c1"}));
    if (added.bookId < 0) return "takes no new book";
    if (Start() != 1) return "does not start after more work";
    if (!Library().ChapterExists(u"10.1-NEW/c1")) return "lost the new book";
    return "";
  }

  // Checks the kill point, and now and then that the library goes on working there.
  std::string CheckAndWorkOn(int64_t k) REQUIRES(CBookStore::GetLock()) {
    // The kill closed the log's file.
    CErrorLog::ReleaseInstance();
    CErrorLog::GetInstance()->Open(CString::FromUtf8(kLogPath), CErrorLog::kFatal);
    const std::string problem = CheckKillPoint(k);
    return problem.empty() && k % 24 == 0 ? WorkOn() : problem;
  }

  std::vector<Commit> m_commits;
};

TEST_F(LocalLibraryKillPointTest, EveryKillPointOfTheFirstStartAddsAndDeletesLeavesACommitThatGoesOnWorking) {
  CScopedLock hold(&CBookStore::GetLock());
  const int operations = LongKillPointRun() ? 60 : 8;
  const int seeds = LongKillPointRun() ? 3 : 1;
  for (int seed = 0; seed < seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RunWorkload(20261220u + static_cast<unsigned>(seed), operations);
    if (HasFailure()) return;
    ASSERT_GT(m_commits.size(), 2u);
    const KillPointRun run = CheckEveryKillPoint(m_fs, [this](int64_t k) {
      CBookStore::GetLock().AssertHeld();  // run by the kill-point loop of the test body
      return CheckAndWorkOn(k);
    });
    EXPECT_EQ(run.problem, "");
    std::printf("library kill points: %lld\n", static_cast<long long>(run.checked));
  }
}

}  // namespace
}  // namespace orvi::test
