#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/scoped_lock.h"
#include "service/library/library_fixture_for_tests.h"

namespace {

using orvi::test::AddedBook;
using orvi::test::DocumentMarkup;
using orvi::test::Text;

class LocalLibraryLookupsTest : public orvi::test::WithLocalLibrary {
 protected:
  // Databases listed 1, 3, 2: book "A" lives in 2 and 3 (with other data in each), "B" in 1,
  // "/Z" (a text that starts with "/") in 2.
  void SetUp() override {
    WithLocalLibrary::SetUp();
    CScopedLock hold(&CBookStore::GetLock());
    UseDatabases({1, 3, 2});
    m_b = AddTestBook(1, {u"B", u"經部/易類", u"乙", {{u"b1", DocumentMarkup(u"乙")}}});
    AddTestBook(2, {u"pad", u"", u"pad"});  // so that A's row in 2 is not row 0
    m_a2 = AddTestBook(2, {u"A", u"經部/易類", u"甲二", {}, {}, u"<data>二</data>"});
    m_a3 = AddTestBook(3, {u"A", u"經部/易類", u"甲三", {}, {}, u"<data>三</data>"});
    m_z = AddTestBook(2, {u"/Z", u"", u"Z"});
  }

  AddedBook m_a2, m_a3, m_b, m_z;
};

TEST_F(LocalLibraryLookupsTest, DoiLookupsTakeTheFirstListedDatabaseAndTheBookDoi) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(m_a2.bookId, 40000001);
  ASSERT_EQ(m_a3.bookId, 80000000);
  struct Case {
    const char16_t* text;
    int database;  // FindDatabaseOfDoi
    int bookId;    // GetBookIdByDoi
  };
  const Case cases[] = {
      {u"A", 3, 80000000},
      {u"a", 3, 80000000},                  // ASCII case ignored: links are upper-cased, DOIs may be stored lower-case
      {u"A/c1", 3, status::kBadParameter},  // a chapter DOI is looked up whole in its database
      {u"A/c1/x", 3, status::kBadParameter},  // split at the first "/"
      {u"B", 1, 0},
      {u"/Z", 2, 40000002},  // a leading "/" is looked up whole
      {u"/Z/c", 0, status::kBadParameter},
      {u"/", 0, status::kBadParameter},
      {u"C", 0, status::kBadParameter},
      {u"", 0, status::kBadParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.text).ToUtf8());
    EXPECT_EQ(Library().FindDatabaseOfDoi(c.text), c.database);
    EXPECT_EQ(Library().GetBookIdByDoi(c.text), c.bookId);
  }

  UseDatabases({2, 3, 1});
  EXPECT_EQ(Library().FindDatabaseOfDoi(u"A/c1"), 2);
  EXPECT_EQ(Library().GetBookIdByDoi(u"A"), 40000001);
}

TEST_F(LocalLibraryLookupsTest, LookupsInOneDatabase) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Case {
    int database;
    int bookId;             // GetBookIdInDatabase
    int withTitle;          // GetBookIdAndTitle
    const char16_t* title;  // "-" untouched
    const char16_t* data;   // GetBookDataByDoi
  };
  const Case cases[] = {
      {2, 40000001, 40000001, u"甲二", u"<data>二</data>"},
      {3, 80000000, 80000000, u"甲三", u"<data>三</data>"},
      {1, status::kBadParameter, status::kBadParameter, u"-", u""},  // not held there
      {4, status::kBadParameter, status::kBadParameter, u"-", u""},  // no such database
      {0, -1, status::kBadParameter, u"-", u""},
      {-3, -1, status::kBadParameter, u"-", u""},
      {kMaxDatabaseNumber + 1, status::kBadParameter, status::kBadParameter, u"-", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    EXPECT_EQ(Library().GetBookIdInDatabase(c.database, u"A"), c.bookId);
    CString title = u"-";
    EXPECT_EQ(Library().GetBookIdAndTitle(c.database, u"A", title), c.withTitle);
    EXPECT_EQ(title, CString(c.title));
    EXPECT_EQ(Library().GetBookDataByDoi(c.database, u"A"), CString(c.data));
  }
}

TEST_F(LocalLibraryLookupsTest, LookupsByBookId) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Case {
    int bookId;
    const char16_t* doi;  // GetBookDoiAndTitle; the title is "-" when nothing is found
    const char16_t* title;
    const char16_t* data;  // GetBookData
  };
  const Case cases[] = {
      {0, u"B", u"乙", u"<title>乙</title>"},
      {40000001, u"A", u"甲二", u"<data>二</data>"},
      {80000000, u"A", u"甲三", u"<data>三</data>"},
      {40000003, u"", u"-", u""},   // past the last row
      {120000000, u"", u"-", u""},  // database 4 does not exist
      {-1, u"", u"-", u""},
      {status::kBadParameter, u"", u"-", u""},  // in unsigned arithmetic a row of a far database
      {kMaxDatabaseNumber * kRowsPerDatabase, u"", u"-", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bookId);
    CString title = u"-";
    EXPECT_EQ(Library().GetBookDoiAndTitle(c.bookId, title), CString(c.doi));
    EXPECT_EQ(title, CString(c.title));
    EXPECT_EQ(Library().GetBookData(c.bookId), CString(c.data));
  }
}

TEST_F(LocalLibraryLookupsTest, ChaptersByDoi) {
  CScopedLock hold(&CBookStore::GetLock());
  const AddedBook twice = AddTestBook(3, {u"T", u"", u"T", {{u"same", u""}, {u"same", u""}, {u"once", u""}}});
  struct Case {
    const char16_t* chapterDoi;
    int bookId;  // GetBookIdOfChapter
    bool exists;
  };
  const Case cases[] = {
      {u"B/b1", 0, true},
      {u"T/once", twice.bookId, true},
      {u"T/same", -1, true},  // two rows share the DOI
      {u"T/none", -1, false},
      {u"T", -1, false},                          // the book DOI names no chapter
      {u"X/once", status::kBadParameter, false},  // no database holds the book
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.chapterDoi).ToUtf8());
    EXPECT_EQ(Library().GetBookIdOfChapter(c.chapterDoi), c.bookId);
    EXPECT_EQ(Library().ChapterExists(c.chapterDoi), c.exists);
  }
  // Looked for in the named database alone.
  const int otherDatabase = Library().FindDatabaseOfDoi(u"B");
  ASSERT_NE(otherDatabase, 3);
  EXPECT_TRUE(Library().ChapterExistsInDatabase(3, u"T/once"));
  EXPECT_FALSE(Library().ChapterExistsInDatabase(otherDatabase, u"T/once"));
  EXPECT_FALSE(Library().ChapterExistsInDatabase(0, u"T/once"));

  // Told at once for a whole book, with the DOIs beside "T/" and "T0" in the index around them.
  AddTestBook(3, {u"T-a", u"", u"T-a", {{u"x", u""}}});
  AddTestBook(3, {u"T0", u"", u"T0", {{u"x", u""}}});
  for (const char16_t* doi : {u"T", u"t", u"T-a", u"T0"}) {
    EXPECT_TRUE(Library().MayHoldChaptersOfBook(3, doi)) << CString(doi);
  }
  for (const char16_t* doi : {u"T-", u"T/", u"B", u"X", u""}) {
    EXPECT_FALSE(Library().MayHoldChaptersOfBook(3, doi)) << CString(doi);
  }
  EXPECT_FALSE(Library().MayHoldChaptersOfBook(otherDatabase, u"T"));
  EXPECT_FALSE(Library().MayHoldChaptersOfBook(0, u"T"));
}

TEST_F(LocalLibraryLookupsTest, ChapterIdsGiveTheirBooks) {
  CScopedLock hold(&CBookStore::GetLock());
  const AddedBook x = AddTestBook(2, {u"X", u"", u"X", {{u"1", u""}, {u"2", u""}}});
  const AddedBook y = AddTestBook(2, {u"Y", u"", u"Y", {{u"1", u""}}});
  ASSERT_EQ(x.chapterIds.size(), 2u);
  EXPECT_EQ(x.chapterIds[0], 40000000);  // the first chapter of database 2
  EXPECT_EQ(Library().ChapterIdToBookId(x.chapterIds[1]), x.bookId);
  EXPECT_EQ(Library().ChapterIdToBookId(m_b.chapterIds[0]), 0);
  for (const int id : {-1, status::kBadParameter, 40000003, kMaxDatabaseNumber * kRowsPerDatabase}) {
    EXPECT_EQ(Library().ChapterIdToBookId(id), -1) << id;
  }

  // Books 5, 5, 7, 5 in the Part's example: only neighbouring repeats go; unknown ids go too.
  const CIntArray chapters(
      std::vector<int32_t>{x.chapterIds[0], x.chapterIds[1], -1, y.chapterIds[0], 40000009, x.chapterIds[0]});
  const CIntArray dropped = Library().ChapterIdsToBookIds(chapters, true);
  EXPECT_EQ(std::vector<int32_t>(dropped.begin(), dropped.end()), (std::vector<int32_t>{x.bookId, y.bookId, x.bookId}));
  const CIntArray kept = Library().ChapterIdsToBookIds(chapters, false);
  EXPECT_EQ(std::vector<int32_t>(kept.begin(), kept.end()),
            (std::vector<int32_t>{x.bookId, x.bookId, y.bookId, x.bookId}));
}

// A row whose "metadataID" does not hold a valid row number (a store damaged or written elsewhere)
// names no book: never a book of another number or database.
TEST_F(LocalLibraryLookupsTest, ABadBookNumberInAChapterRowNamesNoBook) {
  CScopedLock hold(&CBookStore::GetLock());
  CStoreTable* content = Table(1, kContentTableName);
  ASSERT_NE(content, nullptr);
  std::vector<int> rows;
  for (const uint32_t metadataId : {0xFFFFFFFFu, 0xFFFFFF36u, static_cast<uint32_t>(kRowsPerDatabase)}) {
    std::unique_ptr<CStoreRecord> record = content->NewRecord();
    ASSERT_EQ(record->SetField(u"DOI", Text(u"B/bad")), 1);
    ASSERT_EQ(record->SetField(u"metadataID", CVariant::UI4(metadataId)), 1);
    rows.push_back(content->AddRecord(*record, content->GetAutoIndex()));
    ASSERT_GE(rows.back(), 0);
    EXPECT_EQ(Library().ChapterIdToBookId(rows.back()), -1) << metadataId;
  }
  EXPECT_EQ(content->DeleteRecord(rows[0]), 1);
  EXPECT_EQ(content->DeleteRecord(rows[1]), 1);
  EXPECT_EQ(Library().GetBookIdOfChapter(u"B/bad"), -1);  // the one row left
  EXPECT_TRUE(Library().ChapterExists(u"B/bad"));
}

class UnopenedLocalLibraryTest : public orvi::test::WithFaultFileSystem {};

// Before Open the base folder is empty: every lookup, add and delete answers its "nothing" value
// and no file is touched (no path relative to the working directory is ever formed).
TEST_F(UnopenedLocalLibraryTest, AnswersNothingAndTouchesNoFile) {
  CScopedLock hold(&CBookStore::GetLock());
  m_fs.PutFolder("/storage/dbBook1");
  const int64_t calls = m_fs.CallCount(orvi::test::FsCall::kAny);
  CLocalLibrary library;
  CString title = u"-";
  const CString markup = DocumentMarkup(u"文");
  EXPECT_EQ(library.FindDatabaseOfDoi(u"A"), 0);
  EXPECT_EQ(library.GetBookIdByDoi(u"A"), status::kBadParameter);
  EXPECT_EQ(library.GetBookIdInDatabase(1, u"A"), status::kBadParameter);
  EXPECT_EQ(library.GetBookIdAndTitle(1, u"A", title), status::kBadParameter);
  EXPECT_EQ(library.GetBookDataByDoi(1, u"A"), CString());
  EXPECT_EQ(library.GetBookData(0), CString());
  EXPECT_EQ(library.GetBookDoiAndTitle(0, title), CString());
  EXPECT_EQ(title, CString(u"-"));
  EXPECT_EQ(library.GetBookIdOfChapter(u"A/1"), status::kBadParameter);
  EXPECT_FALSE(library.ChapterExists(u"A/1"));
  EXPECT_EQ(library.ChapterIdToBookId(0), -1);
  EXPECT_EQ(library.AddBook(1, u"A", u"a", u"", u"", u"", u"", u""), status::kBadParameter);
  EXPECT_EQ(library.AddChapter(1, u"A/1", kDocumentType, u"", u"", &markup, 0, u""), status::kBadParameter);
  EXPECT_EQ(library.DeleteBook(1, u"A"), status::kBadParameter);
  EXPECT_EQ(library.DeleteChaptersOfBook(1, 0), 0);
  EXPECT_EQ(library.RebuildSortOrder(1), 0);
  EXPECT_EQ(library.GetDeletedPermille(), 0);
  EXPECT_EQ(m_fs.CallCount(orvi::test::FsCall::kAny), calls);
}

}  // namespace
