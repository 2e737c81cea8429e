// The set-up stopped midway, on the file layer's double: killed before any change it makes (whole
// and torn), or stopped by a full disk from any write on. Then the reader starts on the folder as
// a new user does: the library opens (once the set-up had made its first database), every sample
// book it lists reads its own chapters and pictures, a book committed (or reported imported)
// before stays, no package file lies there that no listed book holds, and the next book imported
// reads only its own. Now and then the set-up is run again and completes the library.
//
// The normal run checks every eighth kill point and every 97th write a full disk stops at;
// ORVI_CRASH_POINTS_LONG=1 checks every one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/scoped_lock.h"
#include "platform/byte_order.h"
#include "service/library/global_id.h"
#include "service/local/ebook_upload.h"
#include "service/local/listed_books_for_tests.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/local/local_start.h"
#include "service/server/account_password.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/kill_points.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tools/book_package/package_writers.h"
#include "tools/sample_library/sample_books.h"
#include "tools/sample_library/sample_library.h"

namespace orvi::test {
namespace {

constexpr char kProfileFolder[] = "/home/Dorat_OrviReader/";
constexpr char kDatabaseFile[] = "/data/storage/dbBook1/dbBook1.storage";
constexpr char16_t kNextEbook[] = u"/upload/daxue.okb";
const std::vector<std::u16string> kDois = {u"lunyu", u"shijing", u"tangshi300", u"daxue"};

std::string Describe(const ListedBooks& books) {
  std::string text;
  for (const auto& [doi, reads] : books) text += CString(doi).ToUtf8() + " ";
  return text.empty() ? "no book" : text;
}

class SampleLibraryKillPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    const std::filesystem::path package = SourceDir() + "/tests/fixtures/chinese_poetry";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(package)) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = ReadAll(GetPosixFileSystem(), entry.path().string());
      m_fs.PutFile("/package/" + std::filesystem::relative(entry.path(), package).string(), bytes);
    }
    m_fs.PutFolder("/program/xslt");
    m_fs.PutFolder("/upload");
    m_fs.PutFolder(kProfileFolder);
    for (const CSampleBook& sample : SampleBooks()) {
      CBookPackage book;
      CString problem;
      ASSERT_EQ(ReadSampleBook(m_folders.packageFolder, sample, &book, &problem), 0) << problem.ToUtf8();
      for (const CBookChapter& chapter : book.chapters) m_entries[sample.doi].push_back(chapter.entryName.str());
    }
    // The next book: text only, so that it would read pictures from an image package beside it.
    CBookPackage next;
    next.doi = u"daxue";
    next.metadataXml = MakeBookMetadataXml({u"daxue", u"大學", u"曾子", u"經部", u"daxue"});
    next.packageType = kPackageTypeText;
    next.chapters = {{u"c1", kMediaDocument, u"經一章", MakeChapterMarkup(u"經一章", {u"大學之道在明明德"})}};
    ASSERT_EQ(WriteBookPackage(next, PackageFormat::kEbook, kNextEbook), 0);
    m_fs.SyncEverything();
  }
  void TearDown() override {
    m_connection.reset();
    ClearOfflineStart();
  }

  // The set-up as its program runs it; its status, with problem, and the books it reported imported.
  int RunSetUp(CString* problem, size_t* imported = nullptr) {
    m_connection.reset();
    ClearOfflineStart();
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    CSampleLibraryReport report;
    const int status = BuildSampleLibrary(m_folders, &report, problem);
    if (imported) *imported = static_cast<size_t>(report.booksImported);
    return status;
  }

  // The reader's next start on the folder, a new store's question answered yes as a new user does;
  // *loggedIn (when given) whether the account file then logs in.
  bool StartReader(CString* problem, bool* loggedIn = nullptr) {
    m_connection.reset();
    ClearOfflineStart();
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    CLocalConnectionSettings settings;
    settings.confirmation = [](const CString&) { return true; };
    if (StartLocalConnection(m_folders.profileFolder, m_folders.programFolder, m_folders.dataFolder, settings,
                             &m_connection, problem) != 0) {
      return false;
    }
    const bool in = LogInWithAccountFile(*m_connection, m_folders.profileFolder);
    if (loggedIn) *loggedIn = in;
    if (!in && !loggedIn) *problem = u"the account file does not log in";
    return in || loggedIn;
  }

  // True when the store lists none of the books.
  static bool ListsNoBook() {
    CScopedLock hold(&CBookStore::GetLock());
    for (const std::u16string& doi : kDois) {
      if (CBookStore::GetInstance()->GetBookIdByDoi(CString(doi)) >= 0) return false;
    }
    return true;
  }

  // The next book imported reads its own chapter and no picture of another.
  std::string ImportTheNextBook() {
    if (UploadAndImportEbook(*m_connection, kNextEbook) != 0) return "takes no further book";
    const BookReads next = ReadListedBooks(*m_connection, {{u"daxue", {u"c1"}}})[u"daxue"];
    const std::string& page = next.at(u"c1");
    if (CString(LoadUtf16LE(page.data(), page.size() / 2)).Find(u"大學之道") < 0) {
      return "the next book does not read its own chapter";
    }
    return next.at(kPageTableEntry).empty() ? "" : "the next book reads another book's pictures";
  }

  // The library after the set-up stopped: what the reader's start finds, the next book, and (with
  // again) the set-up run again to the end. before: the books listed at the point before.
  std::string CheckNextStart(const ListedBooks& whole, size_t* before, bool again) {
    CString problem;
    bool loggedIn = false;
    if (!StartReader(&problem, &loggedIn)) {
      if (m_fs.Exists(kDatabaseFile)) return "the library does not open: " + problem.ToUtf8();
    } else if (!loggedIn) {
      // Stopped before the account was given, so before any book.
      if (!ListsNoBook()) return "lists a book but takes no log-in";
      if (const std::vector<std::string> strays = StrayPackageFiles(m_fs, kDois); !strays.empty()) {
        return "stray " + strays[0];
      }
    } else {
      const ListedBooks listed = ReadListedBooks(*m_connection, m_entries);
      for (const auto& [doi, reads] : listed) {
        if (reads != whole.at(doi)) return CString(doi).ToUtf8() + " does not read its own chapters and pictures";
      }
      if (listed.size() < *before) return "lists " + Describe(listed) + ", fewer books than before";
      *before = listed.size();
      if (const std::vector<std::string> strays = StrayPackageFiles(m_fs, kDois); !strays.empty())
        return "stray " + strays[0];
      if (const std::string next = ImportTheNextBook(); !next.empty()) return next;
    }
    if (!again) return "";
    if (RunSetUp(&problem) != 0) return "the set-up run again fails: " + problem.ToUtf8();
    if (!StartReader(&problem)) return "does not start after the set-up ran again: " + problem.ToUtf8();
    const ListedBooks completed = ReadListedBooks(*m_connection, m_entries);
    if (completed != whole) return "the set-up run again leaves " + Describe(completed);
    const std::vector<std::string> strays = StrayPackageFiles(m_fs, kDois);
    return strays.empty() ? "" : "stray after the set-up ran again: " + strays[0];
  }

  FaultFileSystem m_fs;
  ScopedFileSystem m_scope{m_fs};
  ScopedVariable m_home{"USERPROFILE", "/home"};
  const CSampleLibraryFolders m_folders{u"/package/", u"/data/", CString::FromUtf8(kProfileFolder), u"/program/"};
  BookEntries m_entries;  // each sample book's chapter entries
  std::unique_ptr<CLocalConnection> m_connection;
};

TEST_F(SampleLibraryKillPointTest, EveryKillPointLeavesALibraryWhoseBooksReadTheirOwnFiles) {
  m_fs.StartRecording();
  CString problem;
  ASSERT_EQ(RunSetUp(&problem), 0) << problem.ToUtf8();
  ASSERT_TRUE(StartReader(&problem)) << problem.ToUtf8();
  const ListedBooks whole = ReadListedBooks(*m_connection, m_entries);
  ASSERT_EQ(whole.size(), SampleBooks().size());
  for (const auto& [doi, reads] : whole) ASSERT_FALSE(reads.at(kPageTableEntry).empty()) << CString(doi).ToUtf8();
  m_connection.reset();

  size_t before = 0;
  int64_t last = -1;
  const int64_t stride = LongKillPointRun() ? 1 : 8;
  const KillPointRun run = CheckEveryKillPoint(
      m_fs,
      [&](int64_t k) {
        if (k < last) before = 0;  // the torn round starts again from the first change
        last = k;
        return CheckNextStart(whole, &before, k % (stride * 16) == 0);
      },
      [&](int64_t k) { return k % stride != 0; });
  EXPECT_EQ(run.problem, "");
  std::printf("set-up kill points: %lld of %lld changes\n", static_cast<long long>(run.checked),
              static_cast<long long>(m_fs.RecordedChanges()));
}

TEST_F(SampleLibraryKillPointTest, ASetUpStoppedByAFullDiskLeavesALibraryWhoseBooksReadTheirOwnFiles) {
  m_fs.StartRecording();  // the folder before the set-up, to go back to
  const int64_t writesBefore = m_fs.CallCount(FsCall::kWrite);
  CString problem;
  ASSERT_EQ(RunSetUp(&problem), 0) << problem.ToUtf8();
  const int64_t writes = m_fs.CallCount(FsCall::kWrite) - writesBefore;
  ASSERT_TRUE(StartReader(&problem)) << problem.ToUtf8();
  const ListedBooks whole = ReadListedBooks(*m_connection, m_entries);
  m_connection.reset();

  const int64_t step = LongKillPointRun() ? 1 : 97;
  for (int64_t from = 1; from <= writes; from += step) {
    SCOPED_TRACE(from);
    m_fs.KillAt(0);
    m_fs.FailCallsFrom(FsCall::kWrite, static_cast<int>(from), ENOSPC);
    // The books it reported imported before it stopped stay.
    size_t before = 0;
    RunSetUp(&problem, &before);
    m_connection.reset();
    m_fs.Heal();
    EXPECT_EQ(CheckNextStart(whole, &before, false), "");
  }
}

// A move that fails once (a book's package, its image package, a file of the store) stops the set-up
// there; the library then holds no book without its pictures.
TEST_F(SampleLibraryKillPointTest, ASetUpStoppedByAFailedMoveLeavesNoBookWithoutItsPictures) {
  m_fs.StartRecording();  // the folder before the set-up, to go back to
  const int64_t renamesBefore = m_fs.CallCount(FsCall::kRename);
  CString problem;
  ASSERT_EQ(RunSetUp(&problem), 0) << problem.ToUtf8();
  const int64_t renames = m_fs.CallCount(FsCall::kRename) - renamesBefore;
  ASSERT_TRUE(StartReader(&problem)) << problem.ToUtf8();
  const ListedBooks whole = ReadListedBooks(*m_connection, m_entries);
  m_connection.reset();

  for (int64_t nth = 1; nth <= renames; ++nth) {
    SCOPED_TRACE(nth);
    m_fs.KillAt(0);
    m_fs.FailCall(FsCall::kRename, static_cast<int>(nth));
    size_t before = 0;
    RunSetUp(&problem, &before);
    m_connection.reset();
    m_fs.Heal();
    EXPECT_EQ(CheckNextStart(whole, &before, false), "");
  }
}

}  // namespace
}  // namespace orvi::test
