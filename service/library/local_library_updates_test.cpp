/*
 * Drives the library's add, delete, rank and count calls against small test databases, then reads
 * the tables, the column indexes and the search result cache to see what changed. Fixture tests
 * take the store lock first, name the databases in use when database 1 alone is not enough, and
 * add a book before the chapters meant to belong to it. AddBook answers a global id, while
 * AddChapter answers a row of its own table and takes its book as a row, so RowOfGlobalId converts
 * between them. Write faults are switched on after the setup rows exist. The closing test checks
 * the permille arithmetic alone, without a library.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/scoped_lock.h"
#include "common/xml_access.h"
#include "service/library/library_fixture_for_tests.h"

namespace {

using orvi::test::AddedBook;
using orvi::test::DocumentMarkup;
using orvi::test::FsCall;
using Rows = std::vector<int32_t>;

class LocalLibraryUpdatesTest : public orvi::test::WithLocalLibrary {
 protected:
  // A cache entry, so that a test can see whether the cache was emptied.
  static void FillCache() { CQueryResultCache::GetInstance()->Add(u"[CHAPTERS:index]x", CIntArray({1, 2}), 3); }
  // A hit is a Lookup answer of exactly 1; the ids it fills in are not compared, because the tests
  // ask just whether the entry survived.
  static bool CacheHoldsEntry() {
    CIntArray ids;
    return CQueryResultCache::GetInstance()->Lookup(u"[CHAPTERS:index]x", ids) == 1;
  }
};

TEST_F(LocalLibraryUpdatesTest, BooksAndChaptersGetTheirIdsAndRows) {
  CScopedLock hold(&CBookStore::GetLock());
  UseDatabases({1, 2});
  // Five filler books take rows 0 to 4 of database 2, so the next book gets row 5 and its row, its
  // global id and zero can't be mistaken for one another.
  for (int i = 0; i < 5; ++i) AddTestBook(2, {FormatText(u"D%d", i), u"", u"t"});
  // The global id is the row plus 40000000 for each database number below this one: database 2,
  // row 5 gives 1 * 40000000 + 5 = 40000005.
  EXPECT_EQ(Library().AddBook(2, u"F", u"f", u"經部/易類", u"<data/>", u"not stored", u"index", u"書"), 40000005);
  // Rows are counted per database, so the first book of database 1 gets 0 whatever database 2
  // holds.
  EXPECT_EQ(Library().AddBook(1, u"G", u"g", u"", u"", u"", u"", u""), 0);

  const CString markup = DocumentMarkup(u"學而");
  // The 5 is the book's row, not its global id. The answer is a row too: 0 here, where a global id
  // in database 2 would be 40000000.
  EXPECT_EQ(Library().AddChapter(2, u"F/c1", kDocumentType, u"經部/易類", u"卷一", &markup, 5, u"學而第一"), 0);
  EXPECT_EQ(Library().AddChapter(2, u"F/c2", kTocType, u"經部/易類", u"", nullptr, 5, u"目錄"), 1);

  const CStoreTable* metadata = Table(2, kMetadataTableName);
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->GetValueByName(u"DOI", 5), CVariant::Bstr(u"F"));
  EXPECT_EQ(metadata->GetValueByName(u"metadataID", 5), CVariant::I4(5));
  EXPECT_EQ(metadata->GetValueByName(u"PXZD", 5), CVariant::Bstr(u"f"));
  // A new book has rank 0 until RebuildSortOrder assigns ranks.
  EXPECT_EQ(metadata->GetValueByName(u"SortData", 5), CVariant::I4(0));
  EXPECT_EQ(metadata->GetValueByName(u"data", 5), CVariant::Bstr(u"<data/>"));
  EXPECT_EQ(metadata->GetValueByName(u"title", 5), CVariant::Bstr(u"書"));
  // Rows{5} is a list holding the single row 5; Rows(5) would be five zeros and compare
  // differently.
  EXPECT_EQ(FindRows(2, kMetadataTableName, u"index", u"index"), Rows{5});

  const CStoreTable* content = Table(2, kContentTableName);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->GetValueByName(u"DOI", 0), CVariant::Bstr(u"F/c1"));
  EXPECT_EQ(content->GetValueByName(u"metadataID", 0), CVariant::I4(5));
  EXPECT_EQ(content->GetValueByName(u"mime", 0), CVariant::Bstr(kDocumentType));
  EXPECT_EQ(content->GetValueByName(u"position", 0), CVariant::Bstr(u"卷一"));
  EXPECT_EQ(content->GetValueByName(u"title", 0), CVariant::Bstr(u"學而第一"));
  EXPECT_EQ(content->GetValueByName(u"chapter", 0), CVariant::Bstr(u""));
  EXPECT_EQ(Library().GetBookIdOfChapter(u"F/c2"), 40000005);
  // 40000001 is content row 1 of database 2. Its metadataID 5 is a row, so the database's offset
  // has to be added again to give 40000005.
  EXPECT_EQ(Library().ChapterIdToBookId(40000001), 40000005);
}

// "index" gets the text of the chapter type's converter, "index_np" the same without punctuation;
// both are searchable at once.
TEST_F(LocalLibraryUpdatesTest, TheChapterTypeChoosesTheIndexText) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Case {
    const char16_t* type;
    const char16_t* markup;  // holds "學而，時習" as the type's converter keeps text
    bool indexed;
  };
  const Case cases[] = {
      {kDocumentType, u"<p><sb type='B'/>學而，時習</p>", true},
      {kDocument3Type, u"<p><big>學而，時習</big></p>", true},
      {kDocument4Type, u"<p><small>學而，時習</small></p>", true},
      {kWordMarkedType, u"<p>學而，時習</p>", true},
      {kWordMarkedImageType, u"<p><lb/>學而，時習</p>", true},
      {kTocType, u"<p><sb type='B'/>學而，時習</p>", false},
      {kDocument2Type, u"<p><sb type='B'/>學而，時習</p>", false},
      {u"TEXT/X-OKB-DOCUMENT", u"<p><sb type='B'/>學而，時習</p>", false},  // types are compared with case
      {kDocumentType, u"<p>學而，時習</p>", false},                 // converter A drops text before the first "sb"
      {kDocument3Type, u"<p><sb type='B'/>學而，時習</p>", false},  // B switches at big and small only
  };
  // AddChapter expects the book's row. In database 1 the global id has the same value, but
  // converting keeps the call right for other databases as well.
  const int book = RowOfGlobalId(AddTestBook(1, {u"L", u"", u"論語"}).bookId);
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.type).ToUtf8() + " " + CString(c.markup).ToUtf8());
    const CString markup = c.markup;
    const int row = Library().AddChapter(1, u"L/x", c.type, u"", u"", &markup, book, u"x");
    ASSERT_GE(row, 0);
    // For a type or markup that yields no index text the row is still stored, and the searches
    // below must come back empty.
    const Rows found = c.indexed ? Rows{row} : Rows{};
    EXPECT_EQ(FindRows(1, kContentTableName, u"index", u"學而，時習"), found);
    // "index" keeps the comma, so the phrase written without it does not match there.
    EXPECT_EQ(FindRows(1, kContentTableName, u"index", u"學而時習"), Rows{});
    EXPECT_EQ(FindRows(1, kContentTableName, u"index_np", u"學而時習≮np=1≯"), found);
    // A query for "index_np" may carry punctuation: with the np=1 suffix, "學而，時習" finds the same
    // row as "學而時習".
    EXPECT_EQ(FindRows(1, kContentTableName, u"index_np", u"學而，時習≮np=1≯"), found);
    // The cases share the DOI and the text, so the row is deleted before the next case; otherwise
    // its searches would also find this one.
    ASSERT_EQ(Table(1, kContentTableName)->DeleteRecord(row), 1);
  }
}

// The DOI, type and title of a chapter are copied into buffers the library keeps from row to
// row: each row keeps its own, after longer ones and after a row refused at the limit.
TEST_F(LocalLibraryUpdatesTest, EachChapterRowKeepsItsOwnDoiTypeAndTitle) {
  CScopedLock hold(&CBookStore::GetLock());
  const int book = RowOfGlobalId(AddTestBook(1, {u"L", u"", u"論語"}).bookId);
  struct Row {
    const char16_t* doi;
    const char16_t* type;
    const char16_t* title;
  };
  const Row rows[] = {
      {u"L/a-chapter-with-a-long-entry-name", kDocumentType, u"學而第一，子曰學而時習之不亦說乎"},
      {u"L/2", kTocType, u"目"},
      {u"L/3", kDocumentType, u""},
  };
  // The longest DOI goes first, so anything left over in a buffer would show up behind the shorter
  // values of the later rows.
  ASSERT_EQ(Library().AddChapter(1, rows[0].doi, rows[0].type, u"", u"", nullptr, book, rows[0].title), 0);
  // With one row stored, a limit of 1 makes the next add fail after the library has been handed
  // new and longer strings.
  Library().SetRowLimit(1);
  EXPECT_EQ(Library().AddChapter(1, u"L/refused-row-with-a-long-name", kTocType, u"", u"", nullptr, book,
                                 u"不在此列的一個很長的標題"),
            status::kBadParameter);
  Library().SetRowLimit(kRowsPerDatabase);
  // The answers 1 and 2 also show that the refused chapter used up no row number.
  for (int i = 1; i < 3; ++i) {
    ASSERT_EQ(Library().AddChapter(1, rows[i].doi, rows[i].type, u"", u"", nullptr, book, rows[i].title), i);
  }
  const CStoreTable* content = Table(1, kContentTableName);
  ASSERT_NE(content, nullptr);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(content->GetValueByName(u"DOI", i), CVariant::Bstr(rows[i].doi));
    EXPECT_EQ(content->GetValueByName(u"mime", i), CVariant::Bstr(rows[i].type));
    EXPECT_EQ(content->GetValueByName(u"title", i), CVariant::Bstr(rows[i].title));
  }
}

// The library converts each chapter into the buffers the row before gave back: every row keeps
// its own texts, after a longer chapter, one refused at the row limit and one without markup.
TEST_F(LocalLibraryUpdatesTest, EachChapterRowKeepsItsOwnIndexTexts) {
  CScopedLock hold(&CBookStore::GetLock());
  const int book = RowOfGlobalId(AddTestBook(1, {u"L", u"", u"論語"}).bookId);
  const CString longer = DocumentMarkup(u"學而時習之，不亦說乎，有朋自遠方來");
  const CString shorter = DocumentMarkup(u"溫故知新");
  ASSERT_EQ(Library().AddChapter(1, u"L/1", kDocumentType, u"", u"", &longer, book, u"1"), 0);
  ASSERT_EQ(Library().AddChapter(1, u"L/2", kDocumentType, u"", u"", &shorter, book, u"2"), 1);
  Library().SetRowLimit(2);
  // Rows 0 and 1 fill the limit of 2. The refused chapter carries the longer text, so a leftover
  // of it would turn up in a later row.
  EXPECT_EQ(Library().AddChapter(1, u"L/3", kDocumentType, u"", u"", &longer, book, u"3"), status::kBadParameter);
  Library().SetRowLimit(kRowsPerDatabase);
  // Without markup this row must have no index text, neither that of the refused chapter nor that
  // of row 1.
  ASSERT_EQ(Library().AddChapter(1, u"L/4", kDocumentType, u"", u"", nullptr, book, u"4"), 2);
  ASSERT_EQ(Library().AddChapter(1, u"L/5", kDocumentType, u"", u"", &shorter, book, u"5"), 3);
  for (const char16_t* column : {u"index", u"index_np"}) {
    SCOPED_TRACE(CString(column).ToUtf8());
    // Searches in "index_np" need the np=1 suffix; searches in "index" take the phrase as it is.
    const CString np = CString(column) == u"index" ? CString() : CString(u"≮np=1≯");
    EXPECT_EQ(FindRows(1, kContentTableName, column, u"有朋自遠方來" + np), Rows{0});
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(FindRows(1, kContentTableName, column, u"溫故知新" + np), (Rows{1, 3}));
    // A text leaking from the refused chapter into row 2 would give rows 0 and 2 here.
    EXPECT_EQ(FindRows(1, kContentTableName, column, u"學而" + np), Rows{0});
  }
}

TEST_F(LocalLibraryUpdatesTest, AChapterWithoutMarkupIsStoredUnindexed) {
  CScopedLock hold(&CBookStore::GetLock());
  const AddedBook book = AddTestBook(1, {u"L", u"", u"論語"});
  // The book is the first of database 1, so its row 0 is passed directly.
  const int row = Library().AddChapter(1, u"L/x", kDocumentType, u"", u"", nullptr, 0, u"x");
  EXPECT_EQ(row, 0);
  EXPECT_EQ(Library().GetBookIdOfChapter(u"L/x"), book.bookId);
  // The title "x" does not stand in for the missing markup: searching the index for it finds
  // nothing.
  EXPECT_EQ(FindRows(1, kContentTableName, u"index", u"x"), Rows{});
}

TEST_F(LocalLibraryUpdatesTest, BadArgumentsAreRefusedAndWriteNothing) {
  CScopedLock hold(&CBookStore::GetLock());
  const CString markup = DocumentMarkup(u"文");
  // Number 2 lies inside the permitted range but is not in use in this test; the others lie
  // outside the range.
  for (const int database : {0, -1, 2, kMaxDatabaseNumber + 1}) {
    SCOPED_TRACE(database);
    EXPECT_EQ(Library().AddBook(database, u"B", u"b", u"", u"", u"", u"", u""), status::kBadParameter);
    EXPECT_EQ(Library().AddChapter(database, u"B/1", kDocumentType, u"", u"", &markup, 0, u""), status::kBadParameter);
  }
  // kRowsPerDatabase is one past the last possible row. The status value is included because a
  // caller might pass on the answer of a failed AddBook as the book.
  for (const int metadataId : {-1, status::kBadParameter, kRowsPerDatabase}) {
    EXPECT_EQ(Library().AddChapter(1, u"B/1", kDocumentType, u"", u"", &markup, metadataId, u""), status::kBadParameter)
        << metadataId;
  }
  // A book's data goes into result documents as markup.
  for (const char16_t* data :
       {u"<title>a", u"a & b", u"<a>b</c>", u"x < y", u"<t>\xD800</t>", u"a\xDC00\xD800", u"&#0;", u"a\x01"}) {
    // The data must be well-formed and made of permitted characters: the texts have an unclosed
    // tag, a bare ampersand, crossed tags, a bare "<", a lone surrogate, two surrogates in the
    // wrong order, a reference to character 0 and a control character.
    EXPECT_EQ(Library().AddBook(1, u"B", u"b", u"", data, u"", u"", u""), status::kBadParameter) << CString(data);
  }
  // The refusals must come before the append, so neither table may have gained a row.
  EXPECT_EQ(Table(1, kMetadataTableName)->GetRowCount(), 0);
  EXPECT_EQ(Table(1, kContentTableName)->GetRowCount(), 0);
  // A whole pair is a character like any other.
  EXPECT_EQ(Library().AddBook(1, u"P", u"p", u"", u"<t>\U00020000</t>", u"", u"", u""), 0);
}

// A record taken from a parsed document is stored as it is written out; one that does not read
// back on its own (here a prefix declared above it) is refused as the same text would be.
TEST_F(LocalLibraryUpdatesTest, ARecordOfAParsedDocumentIsStoredAsWrittenOrRefused) {
  CScopedLock hold(&CBookStore::GetLock());
  const CXmlDocumentPtr doc = LoadXmlString(
      u"<r xmlns:p='urn:p'><book><metadata DOI='R'><title>書 &amp; 注</title>"
      u"</metadata></book><p:book/></r>");
  ASSERT_TRUE(doc);
  // The second child is selected by position, since a path naming "p:book" would need the prefix
  // bound for the query.
  const CXmlNode book = doc->SelectSingleNode(u"/r/book"), prefixed = doc->SelectSingleNode(u"/r/*[2]");
  EXPECT_EQ(Library().AddBookRecord(1, u"R", u"r", u"經部", prefixed, u"書"), status::kBadParameter);
  EXPECT_EQ(Library().AddBook(1, u"R", u"r", u"經部", prefixed.GetXml(), u"", u"", u"書"), status::kBadParameter);
  EXPECT_EQ(Table(1, kMetadataTableName)->GetRowCount(), 0);

  // The answer 0 shows that the two refusals before it took no row.
  EXPECT_EQ(Library().AddBookRecord(1, u"R", u"r", u"經部", book, u"書"), 0);
  const CStoreTable* metadata = Table(1, kMetadataTableName);
  EXPECT_EQ(metadata->GetValueByName(u"data", 0), CVariant::Bstr(book.GetXml()));
  // The title argument is "書" alone, so a hit for "注" has to come from the text inside the record.
  EXPECT_EQ(FindRows(1, kMetadataTableName, u"index", u"注"), Rows{0});
}

// Past the row limit a global id would name a row of the next database: the add is refused and
// the next database still takes rows.
TEST_F(LocalLibraryUpdatesTest, ATableAtItsRowLimitTakesNoMoreRows) {
  CScopedLock hold(&CBookStore::GetLock());
  UseDatabases({1, 2});
  // The limit applies to each table by itself: book A brings two chapters and fills the content
  // table, and book B then fills the metadata table.
  Library().SetRowLimit(2);
  EXPECT_EQ(AddTestBook(1, {u"A", u"", u"A", {{u"1", u""}, {u"2", u""}}}).bookId, 0);
  EXPECT_EQ(AddTestBook(1, {u"B", u"", u"B"}).bookId, 1);
  // With the real limit, row 40000000 of database 1 would get the global id 40000000, which is row
  // 0 of database 2.
  EXPECT_EQ(Library().AddBook(1, u"C", u"c", u"", u"", u"", u"", u""), status::kBadParameter);
  EXPECT_EQ(Library().AddChapter(1, u"B/1", kTocType, u"", u"", nullptr, 1, u""), status::kBadParameter);
  EXPECT_EQ(Table(1, kMetadataTableName)->GetRowCount(), 2);
  EXPECT_EQ(Table(1, kContentTableName)->GetRowCount(), 2);
  // The answer 0 stands for no database, so the refused book did not get into the DOI lookup.
  EXPECT_EQ(Library().FindDatabaseOfDoi(u"C"), 0);
  EXPECT_EQ(AddTestBook(2, {u"C", u"", u"C"}).bookId, 40000000);

  Library().SetRowLimit(kRowsPerDatabase + 1);  // never past the step between databases
  // Once the limit is raised, database 1 goes on at row 2; the refused book C left no gap.
  EXPECT_EQ(Library().AddBook(1, u"D", u"d", u"", u"", u"", u"", u""), 2);
}

// A refused append answers -1: never the id of a neighbouring row.
TEST_F(LocalLibraryUpdatesTest, ARefusedAppendAnswersMinusOne) {
  CScopedLock hold(&CBookStore::GetLock());
  UseDatabases({1, 2});
  AddTestBook(1, {u"A", u"", u"A"});
  m_fs.FailCallsFrom(FsCall::kWrite, 1);
  // 1 << 20 characters are 2 MiB of UTF-16. A short value could stay in an append buffer, and the
  // add would succeed without meeting the failing write.
  const CString large(std::u16string(1 << 20, u'文'));  // past every append buffer
  // Adding database 2's offset to a failed row of -1 would give 39999999, the id of the last
  // possible row of database 1, so the failure must be answered before the id is built.
  EXPECT_EQ(Library().AddBook(2, u"B", u"b", u"", large, u"", u"", u""), -1);
  // The refusal keeps its cause: the column whose write failed, with the file layer's words.
  EXPECT_EQ(Library().GetRowRefusal().Text().ToUtf8(),
            "table 'metadata': column 'data': write of '/lib/storage/dbBook2/dbBook2.storage': Input/output error");
  // Here the large value is the position, so the reported cause must name another table and column
  // than the refusal before it.
  EXPECT_EQ(Library().AddChapter(2, u"B/1", kTocType, u"", large, nullptr, 0, u""), -1);
  EXPECT_EQ(Library().GetRowRefusal().Text().ToUtf8(),
            "table 'content': column 'position': write of '/lib/storage/dbBook2/dbBook2.storage': Input/output error");
  m_fs.ClearFaults();
  // The faults are cleared first, so these lookups show what was stored rather than failing
  // themselves.
  EXPECT_EQ(Library().GetBookIdByDoi(u"B"), status::kBadParameter);
  EXPECT_FALSE(Library().ChapterExists(u"B/1"));
  EXPECT_EQ(Library().AddBook(1, u"C", u"c", u"", u"", u"", u"", u""), 1);
  // A successful add clears the refusal kept from the earlier failure.
  EXPECT_TRUE(Library().GetRowRefusal().ok());
}

TEST_F(LocalLibraryUpdatesTest, AddingEmptiesTheSearchResultCache) {
  CScopedLock hold(&CBookStore::GetLock());
  FillCache();
  // Without this check a cache that never took the entry would pass the test below.
  ASSERT_TRUE(CacheHoldsEntry());
  const int book = Library().AddBook(1, u"A", u"a", u"", u"", u"", u"", u"");
  EXPECT_FALSE(CacheHoldsEntry());
  // AddBook has emptied the cache, so it is filled again to test AddChapter by itself.
  FillCache();
  Library().AddChapter(1, u"A/1", kTocType, u"", u"", nullptr, book, u"");
  EXPECT_FALSE(CacheHoldsEntry());
}

// Databases 1 and 2 each hold a book of row 0 with chapters: the same metadataID in both.
TEST_F(LocalLibraryUpdatesTest, DeletingABookRemovesItsChaptersInItsDatabaseOnly) {
  CScopedLock hold(&CBookStore::GetLock());
  UseDatabases({2, 1});
  const AddedBook first = AddTestBook(1, {u"A", u"", u"甲", {{u"1", DocumentMarkup(u"學而")}, {u"2", u""}}});
  const AddedBook second = AddTestBook(2, {u"A", u"", u"乙", {{u"1", DocumentMarkup(u"學而")}}});
  const AddedBook other = AddTestBook(2, {u"B", u"", u"丙", {{u"1", DocumentMarkup(u"學而")}}});
  // The test depends on this: if the two books had different rows, a delete reaching into the
  // wrong database could go unnoticed.
  ASSERT_EQ(RowOfGlobalId(first.bookId), RowOfGlobalId(second.bookId));
  ASSERT_EQ(Library().GetBookIdByDoi(u"A"), second.bookId);  // database 2 is listed first
  FillCache();

  EXPECT_EQ(Library().DeleteBook(2, u"A"), 0);
  EXPECT_FALSE(CacheHoldsEntry());
  // The "-" is a marker: a lookup that fails must leave the caller's title as it was.
  CString title = u"-";
  EXPECT_EQ(Library().GetBookDoiAndTitle(second.bookId, title), CString());
  EXPECT_EQ(title, CString(u"-"));
  EXPECT_EQ(Library().GetBookData(second.bookId), CString());  // although the row still holds it
  EXPECT_EQ(Table(2, kMetadataTableName)->GetValueByName(u"data", RowOfGlobalId(second.bookId)),
            CVariant::Bstr(u"<title>乙</title>"));
  EXPECT_EQ(Library().GetBookIdInDatabase(2, u"A"), status::kBadParameter);
  EXPECT_EQ(Library().GetBookIdByDoi(u"A"), first.bookId);  // now found in database 1
  EXPECT_EQ(Library().ChapterIdToBookId(second.chapterIds[0]), -1);
  // Both databases hold the chapter "A/1"; with the one in database 2 gone, the lookup reaches the
  // one in database 1.
  EXPECT_EQ(Library().GetBookIdOfChapter(u"A/1"), first.bookId);
  // Book B shares the database but has metadata row 1, so its chapter stays stored and indexed.
  EXPECT_EQ(FindRows(2, kContentTableName, u"index", u"學而"), Rows{RowOfGlobalId(other.chapterIds[0])});
  EXPECT_EQ(FindRows(1, kContentTableName, u"index", u"學而"), Rows{0});
  EXPECT_EQ(Library().ChapterIdToBookId(first.chapterIds[1]), first.bookId);
  EXPECT_EQ(Library().ChapterIdToBookId(other.chapterIds[0]), other.bookId);
  // Database 2 had two chapters and loses one, while database 1 keeps both of its own.
  EXPECT_EQ(Table(2, kContentTableName)->GetRecordCount(), 1);
  EXPECT_EQ(Table(1, kContentTableName)->GetRecordCount(), 2);
}

TEST_F(LocalLibraryUpdatesTest, DeletingAMissingBookChangesNothing) {
  CScopedLock hold(&CBookStore::GetLock());
  UseDatabases({1, 2});
  AddTestBook(1, {u"A", u"", u"甲", {{u"1", u""}}});
  struct Case {
    int database;
    const char16_t* doi;
    int result;
  };
  const Case cases[] = {
      {1, u"B", 0},
      {2, u"A", 0},                      // held by another database only
      {1, u"A/1", 0},                    // a chapter DOI names no book
      {3, u"A", status::kBadParameter},  // no such database
      {0, u"A", status::kBadParameter},
      {-1, u"A", status::kBadParameter},
      {kMaxDatabaseNumber + 1, u"A", status::kBadParameter},
  };
  // A book that is not there counts as success with 0; a database that is not in use is refused
  // with kBadParameter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    EXPECT_EQ(Library().DeleteBook(c.database, c.doi), c.result);
  }
  EXPECT_EQ(Library().GetBookIdByDoi(u"A"), 0);
  EXPECT_EQ(Table(1, kMetadataTableName)->GetRecordCount(), 1);
  EXPECT_EQ(Table(1, kContentTableName)->GetRecordCount(), 1);
  // A book row of -1 matches no chapter, so nothing is deleted and the call still succeeds.
  EXPECT_EQ(Library().DeleteChaptersOfBook(1, -1), 0);
  EXPECT_EQ(Table(1, kContentTableName)->GetRecordCount(), 1);
}

TEST_F(LocalLibraryUpdatesTest, SortRanksFollowThePxzdOrderAndAreFlushed) {
  CScopedLock hold(&CBookStore::GetLock());
  // Books are added out of key order, so rows 0 to 3 hold c, a, d, b and ranks cannot agree with
  // row numbers by accident.
  const char16_t* keys[] = {u"c", u"a", u"d", u"b"};
  for (const char16_t* key : keys) AddTestBook(1, {CString(u"B") + key, u"", key, {}, key});
  ASSERT_EQ(Library().DeleteBook(1, u"Bd"), 0);
  FillCache();
  EXPECT_EQ(Library().RebuildSortOrder(1), 0);
  EXPECT_FALSE(CacheHoldsEntry());
  const CStoreTable* metadata = Table(1, kMetadataTableName);
  EXPECT_FALSE(metadata->IsDirty());
  // After "d" is deleted the order is a, b, c: row 1 gets 0, row 3 gets 1 and row 0 gets 2, with
  // no gap for the deleted row.
  const std::pair<int, int> ranks[] = {{0, 2}, {1, 0}, {3, 1}};  // (row, rank); row 2 is deleted
  for (const auto& [row, rank] : ranks) {
    EXPECT_EQ(metadata->GetValueByName(u"SortData", row), CVariant::I4(rank)) << row;
  }
  Reopen();
  // The table is fetched again, since the earlier pointer belongs to the library as it was before
  // Reopen.
  EXPECT_EQ(Table(1, kMetadataTableName)->GetValueByName(u"SortData", 1), CVariant::I4(0));

  // Without a table there is nothing to rank, and nothing fails.
  for (const int database : {0, 2, kMaxDatabaseNumber + 1}) {
    EXPECT_EQ(Library().RebuildSortOrder(database), 0) << database;
  }
}

TEST_F(LocalLibraryUpdatesTest, AFailedFlushOfTheRanksIsReported) {
  CScopedLock hold(&CBookStore::GetLock());
  AddTestBook(1, {u"A", u"", u"甲"});
  // The fault starts after the book is added, so the failing write belongs to the rebuild.
  m_fs.FailCallsFrom(FsCall::kWrite, 1);
  EXPECT_EQ(Library().RebuildSortOrder(1), status::kFailed);
  m_fs.ClearFaults();
}

TEST_F(LocalLibraryUpdatesTest, DeletedPermilleCountsChapterRowsOfEveryListedDatabase) {
  CScopedLock hold(&CBookStore::GetLock());
  // A total of zero must answer 0 and not divide by it.
  EXPECT_EQ(Library().GetDeletedPermille(), 0);  // no chapter rows
  UseDatabases({1, 2});
  AddTestBook(1, {u"A", u"", u"甲", {{u"1", u""}, {u"2", u""}, {u"3", u""}}});
  AddTestBook(2, {u"B", u"", u"乙", {{u"1", u""}}});
  EXPECT_EQ(Library().GetDeletedPermille(), 0);
  ASSERT_EQ(Library().DeleteBook(1, u"A"), 0);
  // Three of the four chapter rows in the listed databases are deleted: 3 * 1000 / 4 = 750.
  EXPECT_EQ(Library().GetDeletedPermille(), 750);
  UseDatabases({2});  // an unlisted database does not count
  EXPECT_EQ(Library().GetDeletedPermille(), 0);
}

TEST(DeletedPermilleTest, IntegerThousandthsWithoutOverflow) {
  // The cast comes before the multiplication, so the product is formed in 64 bits.
  const int64_t everyRow = int64_t{kMaxDatabaseNumber} * kRowsPerDatabase;
  struct Case {
    int64_t total, live;
    int permille;
  };
  const Case cases[] = {
      {1000, 975, 25},    {0, 0, 0}, {3, 2, 333}, {3, 0, 1000}, {everyRow, 0, 1000}, {everyRow, everyRow - 3000000, 1},
      {everyRow, 1, 999},
  };
  // Fractions are cut off, not rounded: 3 rows with 2 live give 1000 / 3 = 333. One live row among
  // the full total gives 999, so 1000 is left for tables with no live row.
  for (const Case& c : cases) {
    EXPECT_EQ(DeletedPermille(c.total, c.live), c.permille) << c.total << " " << c.live;
  }
}

}  // namespace
