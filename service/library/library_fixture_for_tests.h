// Test support for everything that reads the local library's rows: a CLocalLibrary opened on a
// fresh FaultFileSystem at "/lib", with books and chapters added through AddBook and AddChapter,
// so that a test of searches, documents or result lists starts from real rows and real indexes.
// Book DOIs hold no "/": lookups take a DOI only up to its first "/".
//
// Use:
//
//   class MySearchTest : public orvi::test::WithLocalLibrary {};
//
//   TEST_F(MySearchTest, FindsTheAnalects) {
//     UseDatabases({2, 1});  // optional: database 2, then database 1, in the list
//     const AddedBook book = AddTestBook(2, {u"10.1-LY", u"經部/四書類", u"論語",
//         {{u"c1", DocumentMarkup(u"學而時習之")}, {u"c2", DocumentMarkup(u"有朋自遠方來")}}});
//     // book.bookId == 40000000, book.chapterIds == {40000000, 40000001}
//     ... Library().FindDatabaseOfDoi(u"10.1-LY/c1") == 2 ...
//   }
//
// What SetUp gives:
// - m_fs (a FaultFileSystem, the process's file system for the test) with "/lib/storage" and
//   "/lib/c_pmwt.xml" (PmwtFixtureBytes: the real-shaped "PMWT" scheme of the four divisions,
//   classes written as paths such as "經部/易類"); the error log at WithTableLog::kLogPath
//   (Logged(), WasLogged());
// - the process's store (CBookStore::GetInstance, also Library()) as a CLocalLibrary (a
//   LibraryWithTables, whose tables Table() and FindRows() read directly), opened on
//   "/lib" with database 1 created empty (dbinfo.xml lists it as "基本庫"). Tests that reach
//   the store through GetInstance (request services, handlers) find this one.
// TearDown closes the databases and releases the store, its factory, the search-result cache
// and the classification registry, so each test starts afresh.
//
// Book and chapter rows go in only through AddBook/AddChapter, so their "index" and "index_np"
// texts are what the store itself writes; a chapter's DOI is the book DOI, "/" and its entry.
// Rows are searchable at once (no flush is needed); Reopen() closes and reopens the store to
// show what reached the files.
//
// Not thread-safe; the tests run on one thread. The store takes no lock of its own: a test holds
// the store lock around its work with the store, as every caller does (a
// CScopedLock hold(&CBookStore::GetLock()) at the top of its body), and the helpers below that
// touch the store say so (REQUIRES).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/file_util.h"
#include "common/scoped_lock.h"
#include "common/xml_escape.h"
#include "service/library/book_table_schemas.h"
#include "service/library/chapter_types.h"
#include "service/library/database_list.h"
#include "service/library/local_library.h"
#include "service/library/query_result_cache.h"
#include "storage/tables/classify_scheme_fixture_for_tests.h"
#include "storage/tables/classify_scheme_registry.h"
#include "storage/tables/table_fixture_for_tests.h"

namespace orvi::test {

// A chapter to add. Its DOI is the book's DOI, "/" and entry.
struct TestChapter {
  CString entry{};
  CString markup{};  // the chapter markup, read by the converter of mimeType
  CString mimeType = kDocumentType;
  CString title{};      // empty: the entry
  CString classText{};  // empty: the book's class
  CString position{};
};

// A book to add. Empty texts get the defaults named.
struct TestBook {
  CString doi{};        // holds no "/"
  CString classText{};  // a "PMWT" class path, e.g. "經部/易類"; empty: unclassified
  CString title{};
  std::vector<TestChapter> chapters{};
  CString sortKey{};    // PXZD; empty: the DOI
  CString data{};       // the catalogue record; empty: "<title>" + the title escaped + "</title>"
  CString indexText{};  // the book's "index" (catalogue search); empty: the data
};

// The global ids AddTestBook got: the book's, and its chapters' in order.
struct AddedBook {
  int bookId = -1;
  std::vector<int> chapterIds;
};

// The local library with its tables open to tests, to read rows and search columns directly.
class LibraryWithTables : public CLocalLibrary {
 public:
  using CBookStore::OpenTable;
  using CBookStore::OpenTableForSearch;
};

// A "text/x-okb-document" markup of one paragraph of main text: converter A indexes text, whole.
inline CString DocumentMarkup(const CString& text) { return u"<p><sb type='B'/>" + text + u"</p>"; }

class WithLocalLibrary : public WithTableLog {
 protected:
  static constexpr const char16_t* kBase = u"/lib";

  void SetUp() override {
    WithTableLog::SetUp();
    m_fs.PutFolder("/lib/storage");
    m_fs.PutFile("/lib/c_pmwt.xml", PmwtFixtureBytes());
    CBookStore::ReleaseInstance();
    CBookStore::SetFactory([] { return new LibraryWithTables; });
    CScopedLock hold(&CBookStore::GetLock());
    Library().SetConfirmation([](const CString&) { return true; });
    ASSERT_EQ(Library().Open({kBase, {}, {}, {}, {}}, true), 1) << Logged();
  }
  void TearDown() override {
    {
      CScopedLock hold(&CBookStore::GetLock());
      if (CLocalLibrary* library = GetLocalLibrary()) library->CloseDatabases();
    }
    CBookStore::ReleaseInstance();
    CBookStore::SetFactory({});
    CQueryResultCache::ReleaseInstance();
    CClassifySchemeRegistry::ReleaseInstance();
    WithTableLog::TearDown();
  }

  // The store under test (the process's store).
  static LibraryWithTables& Library() { return *static_cast<LibraryWithTables*>(GetLocalLibrary()); }

  // The live table of database n, as the store reads it (null when it cannot be opened).
  static CStoreTable* Table(int databaseNumber, const CString& tableName) REQUIRES(CBookStore::GetLock()) {
    return Library().OpenTable(databaseNumber, tableName);
  }
  // The rows of the table of database n that the column's index finds for the text (a DOI, or a
  // full-text query such as "學而" or "學而≮np=1≯" on "index_np"), the table opened as the
  // store's searches open it (OpenTableForSearch); empty when there is no table.
  static std::vector<int32_t> FindRows(int databaseNumber, const CString& tableName, const CString& column,
                                       const CString& text) REQUIRES(CBookStore::GetLock()) {
    const CStoreTable* table = Library().OpenTableForSearch(databaseNumber, tableName);
    if (!table) return {};
    const CIntArray rows = table->FindRowsByName(column, CVariant::Bstr(text));
    return std::vector<int32_t>(rows.begin(), rows.end());
  }

  // Creates the databases of numbers that do not exist yet and makes the database list exactly
  // numbers, in that order (dbinfo.xml rewritten, then read again). Lookups over the list take
  // the databases in this order.
  void UseDatabases(const std::vector<int>& numbers) REQUIRES(CBookStore::GetLock()) {
    std::vector<CDatabaseInfo> entries;
    for (const int number : numbers) {
      if (!m_fs.Exists(BookDatabasePath(kBase, BookDatabaseName(number)).ToUtf8())) {
        ASSERT_EQ(Library().CreateDatabase(number, {}), 1) << number << Logged();
      }
      entries.push_back({number, BookDatabaseName(number), {}, 0, 0});
    }
    ASSERT_EQ(WriteUnicodeTextFile(u"/lib/storage/dbinfo.xml", DatabaseListXml(entries).view()), 1);
    ASSERT_EQ(Library().OpenDatabases(), 1) << Logged();
  }

  // Adds the book and then its chapters to database n, through AddBook and AddChapter; the ids
  // they answered. A failed add is a test failure (the ids then hold the status).
  AddedBook AddTestBook(int databaseNumber, const TestBook& book) REQUIRES(CBookStore::GetLock()) {
    AddedBook added;
    const CString data = book.data.IsEmpty() ? u"<title>" + EscapeXmlText(book.title) + u"</title>" : book.data;
    added.bookId = Library().AddBook(databaseNumber, book.doi, book.sortKey.IsEmpty() ? book.doi : book.sortKey,
                                     book.classText, data, {}, book.indexText.IsEmpty() ? data : book.indexText,
                                     book.title);
    EXPECT_GE(added.bookId, 0) << book.doi << Logged();
    if (added.bookId < 0) return added;
    const int metadataId = RowOfGlobalId(added.bookId);
    for (const TestChapter& chapter : book.chapters) {
      const int row = Library().AddChapter(databaseNumber, book.doi + u"/" + chapter.entry, chapter.mimeType,
                                           chapter.classText.IsEmpty() ? book.classText : chapter.classText,
                                           chapter.position, &chapter.markup, metadataId,
                                           chapter.title.IsEmpty() ? chapter.entry : chapter.title);
      EXPECT_GE(row, 0) << chapter.entry << Logged();
      added.chapterIds.push_back(row < 0 ? row : MakeGlobalId(databaseNumber, row));
    }
    return added;
  }

  // Closes every database and opens the store again, as a later session of this process would.
  void Reopen() REQUIRES(CBookStore::GetLock()) {
    Library().CloseDatabases();
    ASSERT_EQ(Library().Open({kBase, {}, {}, {}, {}}, false), 1) << Logged();
  }
  // Closes every database and opens a new store object, as the next start does.
  void Restart() REQUIRES(CBookStore::GetLock()) {
    Library().CloseDatabases();
    CBookStore::ReleaseInstance();
    ASSERT_EQ(Library().Open({kBase, {}, {}, {}, {}}, false), 1) << Logged();
  }
};

}  // namespace orvi::test
