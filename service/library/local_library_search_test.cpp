/*
 * Runs catalogue searches, full-text searches and class filters on small hand-made books and
 * compares the lists they give, order included. A test describes a search in plain text,
 * MakeRequest turns it into a request, and the fixture helpers pass that to the library. The
 * derived fixtures fill the store in SetUp under the store lock and release it; each test body
 * then takes the lock for its whole run. The expected lists depend on the order in which books
 * were added and on the order of the database list. Searches share one result cache, which several
 * tests examine directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/letter_hex.h"
#include "service/library/book_search_columns.h"
#include "service/library/library_fixture_for_tests.h"
#include "service/request/server_request.h"

namespace {

using orvi::test::AddedBook;
using orvi::test::DocumentMarkup;
using orvi::test::TestBook;

// A request of search parameters; texts are given plain and letter-hex coded where the request
// carries them so.
struct SearchParams {
  CString expr = {};   // the catalogue expression
  CString expr2 = {};  // the full-text expression
  // Class node numbers separated by commas, such as "3,10"; passed on uncoded.
  CString classify = {};
  // Database numbers separated by commas, in the order they are to be searched; passed on uncoded.
  CString lib = {};
  CString bookDoi = {};
  // Zero leaves the parameter out of the request altogether.
  int match = 0;
};

// An empty field sets no parameter, so the library sees it as absent. A test case therefore names
// only the fields it cares about.
std::unique_ptr<CServerRequest> MakeRequest(const SearchParams& params) {
  auto request = std::make_unique<CServerRequest>();
  if (!params.expr.IsEmpty()) request->SetParam(u"expr", EncodeLetterHex(params.expr));
  if (!params.expr2.IsEmpty()) request->SetParam(u"expr2", EncodeLetterHex(params.expr2));
  if (!params.classify.IsEmpty()) request->SetParam(u"classify_PMWT", params.classify);
  if (!params.lib.IsEmpty()) request->SetParam(u"lib", params.lib);
  if (!params.bookDoi.IsEmpty()) request->SetParam(u"book_doi", EncodeLetterHex(params.bookDoi));
  if (params.match != 0) request->SetParam(u"match", FormatText(u"%d", params.match));
  return request;
}

// Copies the ids into a standard vector, so that they compare directly with the expected lists.
std::vector<int> Ids(const CIntArray& ids) { return std::vector<int>(ids.begin(), ids.end()); }

// The rows whose bits are set, below the bit count.
std::vector<int> SetRows(const CBitSet& mask) {
  std::vector<int> rows;
  for (int row = 0; row < mask.GetBitCount(); ++row) {
    // The bit order is the one SelectBooks writes: row 3 is 0x80 >> 3 = 0x10 of byte 0.
    if (mask.GetData()[row / 8] & (0x80u >> (row % 8))) rows.push_back(row);
  }
  return rows;
}

// Both search helpers need the store lock held by the caller. They build a fresh request for each
// call and drop it afterwards, so a test that reads a parameter written back by the search must
// make its own request.
class LibrarySearchTest : public orvi::test::WithLocalLibrary {
 protected:
  CIntArray SearchBooks(const SearchParams& params) REQUIRES(CBookStore::GetLock()) {
    const auto request = MakeRequest(params);
    return Library().SearchBooks(*request);
  }
  CIdValueList SearchChapters(const SearchParams& params) REQUIRES(CBookStore::GetLock()) {
    const auto request = MakeRequest(params);
    return Library().SearchChapters(*request);
  }
  // True when the search-result cache holds no entry.
  static bool CacheIsEmpty() {
    // An empty key marks a free slot, so one non-empty key is enough to settle the answer.
    for (int i = 0; i < CQueryResultCache::kSlotCount; ++i) {
      if (!CQueryResultCache::GetInstance()->KeyAt(i).IsEmpty()) return false;
    }
    return true;
  }
};

// Four books of database 1 in three classes, the last one deleted; each book's catalogue index
// text is its title.
class CatalogueSearchTest : public LibrarySearchTest {
 protected:
  void SetUp() override {
    LibrarySearchTest::SetUp();
    CScopedLock hold(&CBookStore::GetLock());
    // The order of these calls fixes the rows the tests expect: A is row 0, B row 1, C row 2 and D
    // row 3.
    AddBook(u"A", u"經部/易類", u"山水");
    AddBook(u"B", u"史部/正史類", u"山水");
    AddBook(u"C", u"經部/書類", u"風月");
    AddBook(u"D", u"經部/詩類", u"山水");
    // Deletion leaves the row in the table: the masks still have four bits, but row 3 is not
    // expected in any selection.
    ASSERT_EQ(Library().DeleteBook(1, u"D"), 0);
  }
  void AddBook(const CString& doi, const CString& classText, const CString& title) REQUIRES(CBookStore::GetLock()) {
    // The title is given twice, the second time as the index text. That is why an expression of 山水
    // finds A and B by their titles.
    AddTestBook(1, TestBook{doi, classText, title, {}, {}, {}, title});
  }
};

TEST_F(CatalogueSearchTest, SelectBooksIsTheExpressionAndTheClassSubtreeOverEveryRow) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Case {
    const char16_t* expr;
    const char16_t* classify;
    std::vector<int> rows;
  };
  // Node 2 is 經部, node 3 is 史部 and node 10 is 經部/易類. So "3,10" joins B, which lies under 史部, with
  // A, and leaves out C in 經部/書類.
  const std::vector<Case> cases = {
      {u"", u"", {0, 1, 2}},                           // the live rows
      {u"山水", u"", {0, 1}},                          // the deleted book is not found
      {u"山水", u"2", {0}},                            // 經部 and its subtree
      {u"", u"2", {0, 2}},    {u"", u"10", {0}},       // a leaf
      {u"", u"3,10", {0, 1}}, {u"", u"0", {0, 1, 2}},  // a single node below 1 keeps every row
      {u"", u"1", {0, 1, 2}},                          // so does the root
      {u"雲", u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << CString(c.expr) << " / " << CString(c.classify));
    const auto request = MakeRequest({.expr = c.expr, .classify = c.classify});
    const std::unique_ptr<CBitSet> mask = Library().SelectBooks(1, *request);
    ASSERT_NE(mask, nullptr);
    // The count covers every row of the table, the deleted one included, whatever the selection.
    EXPECT_EQ(mask->GetBitCount(), 4);
    EXPECT_EQ(SetRows(*mask), c.rows);
    // The catalogue search reads the same rows back; the mask's spare bits past row 3 give no ids.
    EXPECT_EQ(Ids(SearchBooks({.expr = c.expr, .classify = c.classify})), c.rows);
  }
}

TEST_F(CatalogueSearchTest, BookIdsNarrowByTheBooksClasses) {
  CScopedLock hold(&CBookStore::GetLock());
  // As the class restriction of an account narrows a book list: the deleted book has no class.
  CIntArray books{std::vector<int>{3, 2, 1, 0}};
  // Row 1 goes because 史部 is outside node 2, and row 3 because it has no class. The two ids left
  // keep the descending order of the input.
  EXPECT_TRUE(Library().FilterByClassifyEx(kMetadataTableName, kClassColumn, books, u"2"));
  EXPECT_EQ(Ids(books), (std::vector<int>{2, 0}));
}

TEST_F(CatalogueSearchTest, ADatabaseThatDoesNotOpenSelectsNothing) {
  CScopedLock hold(&CBookStore::GetLock());
  const auto request = MakeRequest({});
  for (const int number : {0, 2, 50}) {
    const std::unique_ptr<CBitSet> mask = Library().SelectBooks(number, *request);
    // Callers get a mask with no bits instead of null, so they can read its count without a check
    // of their own.
    ASSERT_NE(mask, nullptr) << number;
    EXPECT_EQ(mask->GetBitCount(), 0) << number;
  }
}

TEST_F(LibrarySearchTest, LibChoosesTheDatabasesAndTheirOrder) {
  CScopedLock hold(&CBookStore::GetLock());
  UseDatabases({1, 2});
  // The books carry no chapters and the cases no expression, so each search lists all books of the
  // chosen databases and only their order and presence vary.
  const int first = AddTestBook(1, {u"X", u"經部/易類", u"甲"}).bookId;
  const int second = AddTestBook(2, {u"Y", u"經部/易類", u"乙"}).bookId;
  struct Case {
    const char16_t* lib;
    std::vector<int> books;
  };
  const std::vector<Case> cases = {
      {u"2,1", {second, first}},
      {u"", {first, second}},
      {u"x", {first, second}},  // no number: every database
      {u"2", {second}},
      {u"2,2", {second}},  // a repeated number searches once
      {u"5", {}},          // a number of no listed database finds nothing
      {u"5,1", {first}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ids(SearchBooks({.lib = c.lib})), c.books) << CString(c.lib);
  }
}

TEST_F(LibrarySearchTest, AReorderedDatabaseListIsNotAnsweredFromTheCache) {
  CScopedLock hold(&CBookStore::GetLock());
  UseDatabases({1, 2});
  const int first = AddTestBook(1, {u"X", u"經部/易類", u"甲", {{u"c", DocumentMarkup(u"山")}}}).chapterIds[0];
  const int second = AddTestBook(2, {u"Y", u"經部/易類", u"乙", {{u"c", DocumentMarkup(u"山")}}}).chapterIds[0];
  EXPECT_EQ(Ids(SearchBooks({.expr2 = u"山"})), (std::vector<int>{first, second}));
  // Only the list order changes between the two searches. A result kept from the first one would
  // still put database 1's chapter in front.
  UseDatabases({2, 1});
  EXPECT_EQ(Ids(SearchBooks({.expr2 = u"山"})), (std::vector<int>{second, first}));
}

// Chapters in two databases, in classes of two divisions; database 2 is listed first.
class FullTextSearchTest : public LibrarySearchTest {
 protected:
  void SetUp() override {
    LibrarySearchTest::SetUp();
    CScopedLock hold(&CBookStore::GetLock());
    // Database 2 is listed first although its book is added last, so a result in list order cannot
    // be mistaken for one in order of adding.
    UseDatabases({2, 1});
    // The third chapter names a class of its own, 經部, and so sits on node 2 itself. The other two
    // take the book's class, 經部/詩類, which is node 12.
    m_odes = AddTestBook(1, {u"SJ",
                             u"經部/詩類",
                             u"詩經",
                             {{u"c1", DocumentMarkup(u"關關雎鳩在河之洲")},
                              {u"c2", DocumentMarkup(u"蒹葭蒼蒼白露為霜")},
                              {u"c3", DocumentMarkup(u"河水清且漣猗"), kDocumentType, {}, u"經部"}}});
    // Both chapters take the book's class, 史部/正史類, which is node 16 below node 3.
    m_history = AddTestBook(2, {u"SJ2",
                                u"史部/正史類",
                                u"史記",
                                {{u"c1", DocumentMarkup(u"河出圖洛出書")}, {u"c2", DocumentMarkup(u"黃河")}}});
  }

  // Tests take the expected ids from these two records instead of writing the numbers out.
  AddedBook m_odes;
  AddedBook m_history;
};

TEST_F(FullTextSearchTest, ListsRunDatabaseByDatabaseAndTheFiltersNarrowThem) {
  CScopedLock hold(&CBookStore::GetLock());
  // The second chapter of this book has no 河 in it, so it is missing from the names here and from
  // the lists below.
  const int o1 = m_odes.chapterIds[0];
  const int o3 = m_odes.chapterIds[2];
  const int h1 = m_history.chapterIds[0];
  const int h2 = m_history.chapterIds[1];
  struct Case {
    SearchParams params;
    std::vector<int> chapters;
  };
  // A catalogue expression limits the full-text search to the books it finds: 史記 leaves h1 and h2,
  // and adding the book SJ then leaves nothing. With "+" both terms must occur, so 河+出 keeps h1
  // and drops h2, which reads 黃河.
  const std::vector<Case> cases = {
      {{.expr2 = u"河"}, {h1, h2, o1, o3}},                    // the list's order: database 2 first
      {{.expr2 = u"河", .classify = u"0"}, {h1, h2, o1, o3}},  // a class selection of 0 is not applied
      {{.expr2 = u"河", .classify = u"2"}, {o1, o3}},          // 經部 and its subtree
      {{.expr2 = u"河", .classify = u"3"}, {h1, h2}},
      {{.expr2 = u"河", .classify = u"12"}, {o1}},
      {{.expr2 = u"河", .bookDoi = u"SJ"}, {o1, o3}},  // one book
      {{.expr2 = u"河", .bookDoi = u"NONE"}, {}},      // a book no database holds
      {{.expr = u"史記", .expr2 = u"河"}, {h1, h2}},   // the books of a catalogue expression
      {{.expr = u"史記", .expr2 = u"河", .bookDoi = u"SJ"}, {}},
      {{.expr2 = u"河+出"}, {h1}},
      {{.expr2 = u"雲"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << CString(c.params.expr) << " / " << CString(c.params.expr2) << " / "
                                    << CString(c.params.classify) << " / " << CString(c.params.bookDoi));
    // With a full-text expression SearchBooks returns chapter ids, not book ids, so both calls are
    // held to the same list.
    EXPECT_EQ(Ids(SearchBooks(c.params)), c.chapters);
    EXPECT_EQ(TakeFirstOfPairs(SearchChapters(c.params)), c.chapters);
  }
}

TEST_F(FullTextSearchTest, HitPairsCountTheMatchesOfEachChapter) {
  CScopedLock hold(&CBookStore::GetLock());
  const CIdValueList hits = Library().SearchAllDatabasesHits(kContentTableName, kIndexColumn, u"河");
  EXPECT_EQ(hits, (CIdValueList{{m_history.chapterIds[0], 1},
                                {m_history.chapterIds[1], 1},
                                {m_odes.chapterIds[0], 1},
                                {m_odes.chapterIds[2], 1}}));
  // 河出圖洛出書 has 出 as its second and fifth characters, which makes one pair with a count of 2.
  const CIdValueList twice = Library().SearchAllDatabasesHits(kContentTableName, kIndexColumn, u"出");
  EXPECT_EQ(twice, (CIdValueList{{m_history.chapterIds[0], 2}}));
  // 蒼 stands twice in this chapter, yet a plain id list names the chapter once.
  EXPECT_EQ(Library().SearchContentIndex(u"蒼"), std::vector<int>{m_odes.chapterIds[1]});
}

TEST_F(LibrarySearchTest, ANoPunctuationQuerySearchesTheChaptersWithoutPunctuation) {
  CScopedLock hold(&CBookStore::GetLock());
  const int chapter =
      AddTestBook(1, {u"LY", u"經部/四書類", u"論語", {{u"c1", DocumentMarkup(u"學而時習之，不亦說乎")}}})
          .chapterIds[0];
  // In the text a comma stands between 之 and 不, so the bare phrase does not occur in the ordinary
  // index.
  EXPECT_EQ(Ids(SearchBooks({.expr2 = u"之不亦"})), std::vector<int>{});
  // The suffix ≮np=1≯ moves the search to the index without punctuation, where the two characters
  // are neighbours.
  EXPECT_EQ(Ids(SearchBooks({.expr2 = u"之不亦≮np=1≯"})), std::vector<int>{chapter});
  EXPECT_EQ(TakeFirstOfPairs(SearchChapters({.expr2 = u"之不亦≮np=1≯"})), std::vector<int>{chapter});
  // Without the suffix, punctuation in the query counts as text and has to match.
  EXPECT_EQ(Ids(SearchBooks({.expr2 = u"之，不亦"})), std::vector<int>{chapter});
}

TEST_F(FullTextSearchTest, ClassFiltersKeepExactNodesOrSubtreesDatabaseByDatabase) {
  CScopedLock hold(&CBookStore::GetLock());
  // Database 1's ids come before database 2's in the input, and an id of no listed database
  // is among them.
  const std::vector<int> input = {m_odes.chapterIds[0], m_history.chapterIds[1], m_odes.chapterIds[2],
                                  m_history.chapterIds[0], MakeGlobalId(3, 0)};
  struct Case {
    bool subtree;
    const char16_t* selection;
    std::vector<int> kept;
  };
  // A filter that is applied regroups the ids by the database list and keeps the input order
  // within each database: "12,16" turns o1, h2, o3, h1 into h2, h1, o1. It also drops the id of
  // database 3, which survives only where the selection keeps everything.
  const std::vector<Case> cases = {
      {false, u"2", {m_odes.chapterIds[2]}},  // exactly 經部
      {true, u"2", {m_odes.chapterIds[0], m_odes.chapterIds[2]}},
      {false, u"12,16", {m_history.chapterIds[1], m_history.chapterIds[0], m_odes.chapterIds[0]}},
      {true, u"3,12", {m_history.chapterIds[1], m_history.chapterIds[0], m_odes.chapterIds[0]}},
      {true, u"0", input},  // a single node below 1, or the root, keeps the list as it is
      {true, u"1", input},
      {true, u"", input},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.subtree << " " << CString(c.selection));
    CIntArray ids{input};
    const bool done = c.subtree ? Library().FilterByClassifyEx(kContentTableName, kClassColumn, ids, c.selection)
                                : Library().FilterByClassify(kContentTableName, kClassColumn, ids, c.selection);
    EXPECT_TRUE(done);
    EXPECT_EQ(Ids(ids), c.kept);
    // The hit filter works on subtrees only, so the exact-node cases have no counterpart to
    // compare.
    if (!c.subtree) continue;
    CIdValueList hits;
    // The value is computed from the id, so the expected pairs can be rebuilt from the kept ids
    // and a value that strayed to another id can show up.
    for (const int id : input) hits.emplace_back(id, id % 7);
    EXPECT_TRUE(Library().FilterHitsByClassify(kContentTableName, kClassColumn, hits, c.selection));
    CIdValueList expected;
    for (const int id : c.kept) expected.emplace_back(id, id % 7);
    EXPECT_EQ(hits, expected);
  }
}

TEST_F(FullTextSearchTest, ADatabaseThatDoesNotOpenIsPassedOverAndLogged) {
  CScopedLock hold(&CBookStore::GetLock());
  // Closing comes first so that the next search has to open database 2 again and meets the damaged
  // file.
  Library().CloseDatabases();
  m_fs.PutFile("/lib/storage/dbBook2/dbBook2.storage", "damaged");
  // A search still returns what database 1 holds; one unreadable database does not fail the whole
  // call.
  EXPECT_EQ(Library().SearchContentIndex(u"河"), (std::vector<int>{m_odes.chapterIds[0], m_odes.chapterIds[2]}));
  EXPECT_EQ(TakeFirstOfPairs(Library().SearchAllDatabasesHits(kContentTableName, kIndexColumn, u"河")),
            (std::vector<int>{m_odes.chapterIds[0], m_odes.chapterIds[2]}));
  EXPECT_TRUE(WasLogged(u"搜索时打不开数据库的表--2--content")) << Logged();

  // A class filter cannot tell about that database's ids: false, the list untouched.
  CIntArray ids{std::vector<int>{m_history.chapterIds[0], m_odes.chapterIds[0]}};
  EXPECT_FALSE(Library().FilterByClassifyEx(kContentTableName, kClassColumn, ids, u"2"));
  EXPECT_EQ(Ids(ids), (std::vector<int>{m_history.chapterIds[0], m_odes.chapterIds[0]}));
}

TEST_F(FullTextSearchTest, EachKindOfListHasItsOwnCacheEntry) {
  CScopedLock hold(&CBookStore::GetLock());
  // Chapter lists, hit lists and catalogue lists of one expression with match=1, in turns: each
  // search answers as a fresh one would.
  const SearchParams params{.expr2 = u"河", .match = 1};
  const std::vector<int> chapters = {m_history.chapterIds[0], m_history.chapterIds[1], m_odes.chapterIds[0],
                                     m_odes.chapterIds[2]};
  const CIdValueList hits = {{chapters[0], 1}, {chapters[1], 1}, {chapters[2], 1}, {chapters[3], 1}};
  const SearchParams catalogue{.expr = u"史記", .match = 1};
  // The second round repeats searches whose lists may by then be cached, so an entry shared
  // between two kinds would come back in the wrong form.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(SearchChapters(params), hits);
    EXPECT_EQ(Ids(SearchBooks(params)), chapters);
    EXPECT_EQ(Ids(SearchBooks(catalogue)), std::vector<int>{m_history.bookId});
    // Without a full-text expression SearchChapters answers with the book's id, paired with 1.
    EXPECT_EQ(SearchChapters(catalogue), (CIdValueList{{m_history.bookId, 1}}));
  }
}

TEST_F(LibrarySearchTest, ACachedSearchReportsTheTimeOfItsFirstRun) {
  CScopedLock hold(&CBookStore::GetLock());
  // Entries put in the cache by hand show which key each search reads and that its time is
  // reported whatever this run took.
  CQueryResultCache* cache = CQueryResultCache::GetInstance();
  // These ids belong to nothing added by this test, so getting them back shows that the list came
  // from the cache.
  CIntArray chapters{std::vector<int>{3, 40000001}};
  cache->Add(MakeCacheKey(CachedListKind::kChapters, kIndexColumn, u"河"), chapters, 1234);
  // A hit list is cached flat, id and count in turn: 3, 2 is read back as the single pair {3, 2}.
  CIntArray flat{std::vector<int>{3, 2}};
  cache->Add(MakeCacheKey(CachedListKind::kHits, kIndexColumn, u"河"), flat, 5);
  CIntArray npChapters{std::vector<int>{9}};
  // The key names the column without punctuation and still holds the whole expression, suffix
  // included.
  cache->Add(MakeCacheKey(CachedListKind::kChapters, kIndexNoPunctuationColumn, u"河≮np=1≯"), npChapters, 60000);
  const auto catalogueRequest = MakeRequest({.expr = u"史記"});
  CIntArray books{std::vector<int>{7}};
  // A catalogue list has no column in its key and uses the request's own cache key as its text.
  cache->Add(MakeCacheKey(CachedListKind::kMetadata, {}, catalogueRequest->GetSearchCacheKey()), books, 20);

  auto request = MakeRequest({.expr2 = u"河"});
  EXPECT_EQ(Ids(Library().SearchBooks(*request)), (std::vector<int>{3, 40000001}));
  // The stored time is in milliseconds and is reported in seconds with three decimals: 1234
  // becomes 1.234.
  EXPECT_EQ(request->GetParam(u"SearchTime"), CString(u"1.234"));
  EXPECT_EQ(Library().SearchChapters(*request), (CIdValueList{{3, 2}}));
  // The same request is used for both searches, and the second one replaces the time left by the
  // first.
  EXPECT_EQ(request->GetParam(u"SearchTime"), CString(u"0.005"));

  request = MakeRequest({.expr2 = u"河≮np=1≯"});
  EXPECT_EQ(Ids(Library().SearchBooks(*request)), std::vector<int>{9});
  EXPECT_EQ(request->GetParam(u"SearchTime"), CString(u"60.000"));

  EXPECT_EQ(Ids(Library().SearchBooks(*catalogueRequest)), std::vector<int>{7});
  EXPECT_EQ(catalogueRequest->GetParam(u"SearchTime"), CString(u"0.020"));
}

TEST_F(FullTextSearchTest, AnExpressionThatDoesNotParseFindsNothingAndIsNotCached) {
  CScopedLock hold(&CBookStore::GetLock());
  // The first expression has two operators in a row, the second a parenthesis that is never
  // closed.
  for (const char16_t* bad : {u"河+-水", u"(河"}) {
    SCOPED_TRACE(testing::Message() << CString(bad));
    EXPECT_TRUE(SearchBooks({.expr2 = bad}).IsEmpty());
    EXPECT_TRUE(SearchChapters({.expr2 = bad}).empty());
    // The same text must also fail as a catalogue expression, which takes a different path and
    // cache key.
    EXPECT_TRUE(SearchBooks({.expr = bad}).IsEmpty());
    // Checked after all three searches, so an empty list stored by any of them would be noticed.
    EXPECT_TRUE(CacheIsEmpty());
  }
}

}  // namespace
