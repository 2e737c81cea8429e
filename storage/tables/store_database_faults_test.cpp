// Failed writes and syncs in a database's flush, and power cuts after its commits. A database of
// two tables laid out as a book database's (sort, key-sort, hash-sort and classification indexes,
// full-text columns in file-backed segments, a scheme file that grows) commits one book; then
// each write, sync, growth, rename and folder sync of the next book's flush fails in turn, once
// and from then on. Whatever the flush answered, the healed database reopens with the last
// committed books, its store and tables passing their checkers and every index agreeing, and a
// new book then commits. A power cut after each reported commit keeps what it reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "storage/containers/container_file.h"
#include "storage/tables/classify_index.h"
#include "storage/tables/database_fixture_for_tests.h"
#include "storage/tables/table_check.h"

namespace orvi::test {
namespace {

constexpr int kOpenFlags = OPEN_READWRITE | OPEN_COMMIT;
enum BookColumn { kBookDoi, kBookClass, kBookYear, kBookTitle, kBookText };
enum ChapterColumn { kChapterDoi, kChapterBook, kChapterText, kChapterNote };

// Book n: its DOI, class (books 2 and later add a class to the scheme), year, title and texts.
struct Book {
  int number;
  std::u16string Doi() const { return u"doi~" + CString::FromUtf8(std::to_string(number)).str(); }
  std::u16string Class() const {
    return number == 1 ? u"A/B" : u"S/N" + CString::FromUtf8(std::to_string(number)).str();
  }
  int32_t Year() const { return 1000 + number; }
  std::u16string Word() const { return std::u16string(1, static_cast<char16_t>(u'甲' + number)); }
};

struct Fault {
  const char* name;
  FsCall call;
  bool persistent;
  FsError error;
};
void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.name; }

class DatabaseFaultTest : public WithDatabaseAndScheme, public ::testing::WithParamInterface<Fault> {
 protected:
  static CString BookSchema() {
    return TableSchema({{u"DOI", u"WSTRING", u"indextype='SORT'"},
                        {u"classify_PMWT", u"WSTRING", u"indextype='CLASSIFY_SINGLE'"},
                        {u"year", u"DWORD", u"indextype='KEYSORT'"},
                        {u"title", u"WSTRING", u"indextype='HASHSORT'"},
                        {u"index", u"WSTRING", u"indextype='KDU_FST_FILE | KDU_FTR_XML_DATA '"}});
  }
  static CString ChapterSchema() {
    return TableSchema({{u"DOI", u"WSTRING", u"indextype='SORT'"},
                        {u"metadataID", u"DWORD", u"indextype='SORT'"},
                        {u"index", u"WSTRING_STORAGE_NONE", u"indextype='KDU_FST_FILE'"},
                        {u"note", u"WSTRING_STORAGE_FILE"}});
  }

  // A new database holding both tables, open in *db; the files of an earlier one are removed
  // first, and the scheme file written anew.
  void CreateTables(CStoreDatabase* db) {
    for (const std::string& path : m_fs.ListTree()) {
      if (path.starts_with("/db/") && !path.ends_with("/")) {
        ASSERT_TRUE(m_fs.Delete(path)) << path;
      }
    }
    m_fs.PutFile(kSchemeFile, UnicodeFileBytes(kSmallScheme));
    LoadSchemes();
    ASSERT_EQ(CStoreDatabase::Create(STORE_KIND_SEGMENTED, kPath, kName), 1) << Logged();
    ASSERT_EQ(db->Open(kPath, kOpenFlags), 1) << Logged();
    ASSERT_EQ(db->CreateTable(u"metadata", BookSchema()), 1) << Logged();
    ASSERT_EQ(db->CreateTable(u"content", ChapterSchema()), 1) << Logged();
  }

  // Adds the book's row and its two chapters; false when a row was refused.
  static bool AddBook(CStoreDatabase* db, const Book& book) {
    CStoreTable* books = db->FindTable(u"metadata");
    CStoreTable* chapters = db->FindTable(u"content");
    const std::u16string title = u"書" + book.Word();
    const std::u16string text = u"<p>" + book.Word() + u"乙丙</p>";
    if (!books || !chapters ||
        AddRow(books, {Text(book.Doi().c_str()), Text(book.Class().c_str()), CVariant::I4(book.Year()),
                       Text(title.c_str()), Text(text.c_str())}) < 0) {
      return false;
    }
    for (const char16_t* chapter : {u"天", u"地"}) {
      const std::u16string body = book.Word() + chapter;
      if (AddRow(chapters,
                 {Text(book.Doi().c_str()), CVariant::I4(book.number), Text(body.c_str()), Text(body.c_str())}) < 0) {
        return false;
      }
    }
    return true;
  }

  // "" when the closed database opens, passes the checkers and holds exactly the books 1 .. count,
  // each found through every index; otherwise what is wrong.
  std::string CheckBooks(int count) {
    CString problem;
    if (!CheckContainerFile(kPath, STORE_KIND_SEGMENTED, &problem)) return "store checker: " + problem.ToUtf8();
    LoadSchemes();
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    if (db.Open(kPath, OPEN_READ) != 1) return "the database does not open: " + Logged();
    CStoreTable* books = db.FindTable(u"metadata");
    CStoreTable* chapters = db.FindTable(u"content");
    if (!books || !chapters) return "a table is missing";
    for (CStoreTable* table : {books, chapters}) {
      if (!CheckStoreTable(db.GetItemStore(), table->GetRootItem(), &problem))
        return "table checker: " + problem.ToUtf8();
    }
    if (books->GetRecordCount() != count || chapters->GetRecordCount() != 2 * count) {
      return std::to_string(books->GetRecordCount()) + " books and " + std::to_string(chapters->GetRecordCount()) +
             " chapters, not " + std::to_string(count);
    }
    for (int n = 1; n <= count + 1; ++n) {
      const Book book{n};
      const int rows = n <= count ? 1 : 0;
      const std::u16string title = u"書" + book.Word();
      if (books->SearchColumn(kBookDoi, Text(book.Doi().c_str())).GetCount() != rows ||
          books->SearchColumn(kBookYear, CVariant::I4(book.Year())).GetCount() != rows ||
          books->SearchColumn(kBookTitle, Text(title.c_str())).GetCount() != rows ||
          books->GetIndexHits(kBookText, Text(book.Word().c_str())).size() != static_cast<size_t>(rows) ||
          chapters->SearchColumn(kChapterDoi, Text(book.Doi().c_str())).GetCount() != 2 * rows ||
          chapters->SearchColumn(kChapterBook, CVariant::I4(n)).GetCount() != 2 * rows ||
          chapters->GetIndexHits(kChapterText, Text(book.Word().c_str())).size() != static_cast<size_t>(2 * rows)) {
        return "the indexes do not find book " + std::to_string(n) + " " + std::to_string(rows) + " times";
      }
    }
    for (const int row : chapters->GetLiveRows()) {
      const std::u16string note = chapters->GetValue(kChapterNote, row).GetBstr().str();
      if (note.size() != 2 || note[0] - u'甲' != chapters->GetValue(kChapterBook, row).GetI4()) {
        return "chapter " + std::to_string(row) + " holds the note " + CString(note).ToUtf8();
      }
    }
    auto* classes = static_cast<CClassifyIndex*>(books->GetIndex(kBookClass));
    for (const int row : books->GetLiveRows()) {
      const Book book{row + 1};
      const int32_t node = classes->GetScheme()->FindNodeByPath(book.Class());
      if (node < 0 || classes->GetRowNode(row) != node)
        return "the classification index does not file book " + std::to_string(book.number);
    }
    return "";
  }
};

// The fault fires in the flush of book 2 (or the close after it). The healed database holds
// book 1, or books 1 and 2 whole, and books 1 and 2 when the flush said so (a failed last sync
// may have left the header it could not sync); book 3 then commits and outlives a power cut.
TEST_P(DatabaseFaultTest, AFailedFlushLeavesTheLastCommitAndTheNextOneCommits) {
  const Fault& fault = GetParam();
  {
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    CreateTables(&db);
    ASSERT_TRUE(AddBook(&db, Book{1})) << Logged();
    ASSERT_EQ(db.Close(), 1) << Logged();
  }
  // Every round starts from this state (KillAt(0)).
  m_fs.StartRecording();
  int fired = 0;
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("call " + std::to_string(nth));
    m_fs.KillAt(0);
    m_fs.Heal();
    CErrorLog::ReleaseInstance();
    ASSERT_TRUE(CErrorLog::GetInstance()->Open(CString::FromUtf8(kLogPath), CErrorLog::kFatal));
    int flushed = 0;
    {
      LoadSchemes();
      CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
      ASSERT_EQ(db.Open(kPath, kOpenFlags), 1) << Logged();
      ASSERT_TRUE(AddBook(&db, Book{2})) << Logged();
      const int64_t before = m_fs.CallCount(fault.call);
      if (fault.persistent) {
        m_fs.FailCallsFrom(fault.call, nth, fault.error);
      } else {
        m_fs.FailCall(fault.call, nth, fault.error);
      }
      flushed = db.Flush();
      if (!flushed) {
        EXPECT_FALSE(db.status().ok()) << "a failed flush keeps its cause";
      }
      db.Close();
      if (m_fs.CallCount(fault.call) - before < nth) break;  // the flush makes fewer such calls
    }
    ++fired;
    m_fs.Heal();
    const std::string one = CheckBooks(1);
    const std::string two = CheckBooks(2);
    ASSERT_TRUE(two.empty() || (!flushed && one.empty())) << "flush answered " << flushed << ": " << one << "; " << two;

    LoadSchemes();
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    ASSERT_EQ(db.Open(kPath, kOpenFlags), 1) << Logged();
    if (!two.empty()) {
      ASSERT_TRUE(AddBook(&db, Book{2})) << Logged();
    }
    ASSERT_TRUE(AddBook(&db, Book{3})) << Logged();
    ASSERT_EQ(db.Flush(), 1) << Logged();
    m_fs.Crash();
    db.Close();
    ASSERT_EQ(CheckBooks(3), "") << "after the power cut";
  }
  EXPECT_GT(fired, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, DatabaseFaultTest,
                         ::testing::Values(Fault{"write_once_ENOSPC", FsCall::kWrite, false, ENOSPC},
                                           Fault{"write_from_then_on_ENOSPC", FsCall::kWrite, true, ENOSPC},
                                           Fault{"sync_once_EIO", FsCall::kSync, false, EIO},
                                           Fault{"sync_from_then_on_EIO", FsCall::kSync, true, EIO},
                                           Fault{"resize_once_ENOSPC", FsCall::kResize, false, ENOSPC},
                                           Fault{"rename_once_EIO", FsCall::kRename, false, EIO},
                                           Fault{"folder_sync_once_EIO", FsCall::kSyncFolder, false, EIO}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each commit the database reports reaches the disk: a power cut after it keeps it, and every
// earlier one; what was not flushed goes.
TEST_F(DatabaseFaultTest, APowerCutKeepsEveryReportedCommit) {
  CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
  CreateTables(&db);
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(AddBook(&db, Book{n})) << Logged();
    ASSERT_EQ(db.Flush(), 1) << Logged();
  }
  // Book 3 deleted and committed, book 4 added and never flushed.
  ASSERT_EQ(db.FindTable(u"metadata")->DeleteRecord(2), 1);
  for (const int row : {4, 5}) ASSERT_EQ(db.FindTable(u"content")->DeleteRecord(row), 1);
  ASSERT_EQ(db.Flush(), 1) << Logged();
  ASSERT_TRUE(AddBook(&db, Book{4})) << Logged();
  m_fs.Crash();
  db.Close();
  ASSERT_EQ(CheckBooks(2), "");
}

// A storage file made with its table is named by the table's first commit: its name, not only
// its bytes, outlives a power cut.
TEST_F(DatabaseFaultTest, APowerCutKeepsTheStorageFileOfATableMadeInTheCommit) {
  ASSERT_EQ(CStoreDatabase::Create(STORE_KIND_SEGMENTED, kPath, kName), 1) << Logged();
  CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
  ASSERT_EQ(db.Open(kPath, kOpenFlags), 1) << Logged();
  ASSERT_EQ(db.CreateTable(u"notes", TableSchema({{u"note", u"WSTRING_STORAGE_FILE"}})), 1) << Logged();
  ASSERT_EQ(AddRow(db.FindTable(u"notes"), {Text(u"甲乙")}), 0) << Logged();
  ASSERT_EQ(db.Flush(), 1) << Logged();
  m_fs.Crash();
  db.Close();
  CStoreDatabase reopened(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
  ASSERT_EQ(reopened.Open(kPath, OPEN_READ), 1) << Logged();
  CStoreTable* notes = reopened.FindTable(u"notes");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->GetValue(0, 0).GetBstr(), u"甲乙");
  CString problem;
  EXPECT_TRUE(CheckStoreTable(reopened.GetItemStore(), notes->GetRootItem(), &problem)) << problem.ToUtf8();
}

}  // namespace
}  // namespace orvi::test
