/*
 * Checks the result documents, book lists and matched tables of contents that the local library
 * writes for a small store of two live books and one deleted one. Documents are compared byte for
 * byte with golden files or read back through a stylesheet into a short text, so that both the
 * exact form and the escaping are covered. The second fixture adds request services with account
 * restrictions and runs whole searches, checking what each account is shown and which narrowing
 * was asked for. Each test takes the store's lock before it calls the library, and the fixed ids
 * asserted during set-up carry the expected values.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/letter_hex.h"
#include "common/xml_access.h"
#include "common/xml_escape.h"
#include "platform/xsl_stylesheet.h"
#include "service/library/library_files_for_tests.h"
#include "service/library/library_fixture_for_tests.h"
#include "service/request/fake_request_services.h"
#include "service/request/server_request.h"
#include "tools/book_package/package_writers.h"

namespace {

using orvi::test::AddedBook;
using orvi::test::DocumentMarkup;
using orvi::test::FakeRequestServices;
using orvi::test::LibraryGolden;
using SearchParams = std::initializer_list<std::pair<const char16_t*, CString>>;

// A request holding the pairs in order.
CServerRequest Request(SearchParams pairs) {
  CServerRequest request;
  for (const auto& [name, value] : pairs) request.SetParam(name, value);
  return request;
}

// The values a result page shows, as a text: the class name, the total, then each entry's DOI
// and rank or title, read back through a stylesheet, so that every escaped value must come back
// as it was stored.
constexpr char16_t kPageStylesheet[] =
    u"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    u"<xsl:output method='text' encoding='UTF-8'/>"
    u"<xsl:template match='/'>"
    u"<xsl:for-each select='//classname'>class=<xsl:value-of select='.'/>;</xsl:for-each>"
    u"<xsl:for-each select='//result'>total=<xsl:value-of select='@total'/>;</xsl:for-each>"
    u"<xsl:for-each select='//item[@doi]'>item=<xsl:value-of select='@doi'/>@<xsl:value-of select='@pos'/>;"
    u"</xsl:for-each>"
    u"<xsl:for-each select='//section'>section=<xsl:value-of select='@DOI'/>|<xsl:value-of select='title'/>"
    u"|<xsl:value-of select='position'/>;</xsl:for-each>"
    u"<xsl:for-each select='//book'>book=<xsl:value-of select='@doi'/>|<xsl:value-of select='@title'/>;"
    u"</xsl:for-each>"
    u"<xsl:for-each select='//chapter'>chapter=<xsl:value-of select='@doi'/>;</xsl:for-each>"
    u"</xsl:template></xsl:stylesheet>";

// What the page stylesheet makes of the document; a failure text when it does not parse or
// transform.
CString Transformed(const CString& document) {
  // The two failure texts differ, so a failed expectation tells at once whether the document was
  // not well-formed or the transform went wrong. A stylesheet that does not parse leaves style
  // null and ends in the second text.
  CXmlDocumentPtr source = LoadXmlString(document.view());
  if (!source) return u"(not well-formed)";
  CXmlDocumentPtr sheet = LoadXmlString(kPageStylesheet);
  CXslStylesheetPtr style = sheet ? CXslStylesheet::Compile(*sheet, "") : nullptr;
  CString text;
  if (!style || !style->Transform(*source, &text)) return u"(transform failed)";
  return text;
}

// Book A (database 1) with chapters c1 and c2, book B (database 2) with chapter c1, and a
// deleted book of database 1. A's DOI and title hold every character XML must escape.
class ResultDocumentsTest : public orvi::test::WithLocalLibrary {
 protected:
  static constexpr const char16_t* kDoiA = u"LY&'\"<>";
  static constexpr const char16_t* kTitleA = u"論語 'x' \"y\" <z> & w";

  void SetUp() override {
    WithLocalLibrary::SetUp();
    // Taken after the base set-up and given back at the end of this one; each test then takes the
    // lock for itself.
    CScopedLock hold(&CBookStore::GetLock());
    UseDatabases({1, 2});
    // The position of c1 holds angle brackets, and the data cell holds a title that is escaped
    // beforehand, because that cell is copied into the documents as markup.
    m_bookA = AddTestBook(1, {kDoiA,
                              u"經部/四書類",
                              kTitleA,
                              {{u"c1", DocumentMarkup(u"學而時習之"), kDocumentType, u"學而 & 時習", {}, u"卷一<上>"},
                               {u"c2", DocumentMarkup(u"為政以德"), kDocumentType, u"為政", {}, u"卷一"}},
                              {},
                              u"<title>" + EscapeXmlText(kTitleA) + u"</title>"});
    // Added after A and deleted again, so that an id exists whose row is in the table but not
    // live; the lists must leave it out.
    m_deleted = AddTestBook(1, {u"GONE", u"經部/四書類", u"亡", {}});
    ASSERT_EQ(Library().DeleteBook(1, u"GONE"), 0);
    // The chapter has no position, so the stylesheet shows nothing after its last bar:
    // "MZ/c1|梁惠王|;".
    m_bookB = AddTestBook(
        2,
        {u"MZ", u"經部/四書類", u"孟子", {{u"c1", DocumentMarkup(u"王曰叟不遠千里而來"), kDocumentType, u"梁惠王"}}});
    // Row 0 of database 1 has the global id 0, a valid id that must not be taken for "no book";
    // row 0 of database 2 starts at 40000000. The golden files and the expected entries depend on
    // these numbers.
    ASSERT_EQ(m_bookA.bookId, 0);
    ASSERT_EQ(m_bookB.bookId, 40000000);
  }

  CIntArray BothBooks() const { return CIntArray(std::vector<int32_t>{m_bookA.bookId, m_bookB.bookId}); }
  // The chapters A/c1, A/c2, B/c1 with the match counts 3, 1, 2.
  CIdValueList ThreeHits() const {
    return {{m_bookA.chapterIds[0], 3}, {m_bookA.chapterIds[1], 1}, {m_bookB.chapterIds[0], 2}};
  }

  AddedBook m_bookA;
  AddedBook m_deleted;
  AddedBook m_bookB;
};

// Compares each document with its golden file and then with what a reader of the XML gets out of
// it. The first check holds the exact form, the second shows that the escaped DOI and titles come
// back as they were stored.
TEST_F(ResultDocumentsTest, DocumentsMatchTheirGoldenFiles) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest books = Request({{u"request", u"ZPM_SEARCH"}, {u"start", u"0"}, {u"number", u"10"}});
  CServerRequest hits =
      Request({{u"request", u"ZPM_FTR.ARTICLE_LIST"}, {u"match", u"1"}, {u"start", u"0"}, {u"number", u"10"}});
  // The deleted book stands between the two live ones, so a list that stopped at it would lose MZ.
  const CIntArray listed(std::vector<int32_t>{m_bookA.bookId, m_deleted.bookId, m_bookB.bookId});
  struct Case {
    const char* golden;
    CString document;
    const char16_t* shown;
  };
  // The documents are made while the array is filled, before the first check runs. The hit list's
  // total is 3, the number of chapters, although the match counts add up to 6.
  const Case cases[] = {
      {"result_books.txt", Library().BookListXml(books, BothBooks(), false),
       u"class=全部圖書;total=2;item=LY&'\"<>@1;item=MZ@2;"},
      {"result_hits.txt", Library().HitListXml(hits, ThreeHits()),
       u"class=全部圖書;total=3;section=LY&'\"<>/c1|學而 & 時習|卷一<上>;section=LY&'\"<>/c2|為政|卷一;"
       u"section=MZ/c1|梁惠王|;"},
      {"books_doi.txt", Library().BookDoiListXml(listed), u"book=LY&'\"<>|;book=MZ|;"},
      {"books_with_titles.txt", Library().BookListWithTitlesXml(listed),
       u"book=LY&'\"<>|論語 'x' \"y\" <z> & w;book=MZ|孟子;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    EXPECT_EQ(c.document, CString::FromUtf8(LibraryGolden(c.golden)));
    EXPECT_EQ(Transformed(c.document), c.shown);
  }
}

TEST_F(ResultDocumentsTest, PagesAreCutFromStartAndNumber) {
  CScopedLock hold(&CBookStore::GetLock());
  std::vector<int32_t> ids;
  // Even indexes hold book A and odd ones book B. The same ids come up again and again, which also
  // shows that a book list keeps repeated ids.
  for (int i = 0; i < 25; ++i) ids.push_back(i % 2 == 0 ? m_bookA.bookId : m_bookB.bookId);
  struct Case {
    const char16_t* start;
    const char16_t* number;
    std::vector<int> ranks;
  };
  // Start 20 leaves five of 25 entries although ten are asked for. A negative start counts as 0, a
  // negative number gives an empty page. With 2147483647 the sum of start and number does not fit
  // a 32-bit int, yet start 23 must still show the last two entries.
  const Case cases[] = {
      {u"20", u"10", {21, 22, 23, 24, 25}},
      {u"25", u"10", {}},
      {u"-5", u"2", {1, 2}},
      {u"3", u"-1", {}},
      {u"2147483647", u"2147483647", {}},
      {u"23", u"2147483647", {24, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.start) + u"," + c.number);
    CServerRequest request = Request({{u"request", u"ZPM_SEARCH"}, {u"start", c.start}, {u"number", c.number}});
    const CString document = Library().BookListXml(request, CIntArray(ids));
    // The total counts the whole list, not the page, so it is 25 even when the page is empty.
    CString expected = u"class=全部圖書;total=25;";
    for (const int rank : c.ranks) {
      // Rank is index plus one, so odd ranks are book A: start 20 begins with index 20, an even
      // one, shown as A at rank 21.
      expected += FormatText(u"item=%s@%d;", rank % 2 == 1 ? kDoiA : u"MZ", rank);
    }
    EXPECT_EQ(Transformed(document), expected);
  }
}

TEST_F(ResultDocumentsTest, ClassNames) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Case {
    std::vector<std::pair<const char16_t*, CString>> pairs;
    const char16_t* className;
  };
  // A request without a known selection shows the name for all books. "13,30" shows the same name
  // as "13" alone, and an unknown class number shows the root's name. A book restriction wins over
  // a class selection, but a DOI that no database holds falls back to the name for all books.
  const Case cases[] = {
      {{}, u"全部圖書"},
      {{{u"classify_PMWT", u"13"}}, u"經部\\禮類"},
      {{{u"classify_PMWT", u"13,30"}}, u"經部\\禮類"},
      {{{u"classify_PMWT", u"999"}}, u"根目錄"},
      {{{u"classify_NONE", u"13"}}, u"全部圖書"},
      {{{u"book_doi", EncodeLetterHex(kDoiA)}}, u"圖書:論語 'x' \"y\" <z> & w"},
      {{{u"classify_PMWT", u"13"}, {u"book_doi", EncodeLetterHex(u"MZ")}}, u"圖書:孟子"},
      {{{u"book_doi", EncodeLetterHex(u"NOWHERE")}}, u"全部圖書"},
  };
  for (const Case& c : cases) {
    CServerRequest request = Request({{u"request", u"ZPM_SEARCH"}});
    for (const auto& [name, value] : c.pairs) request.SetParam(name, value);
    // The empty id list keeps entries out of the text, so that only the class name and a zero
    // total are compared.
    EXPECT_EQ(Transformed(Library().BookListXml(request, {})), CString(u"class=") + c.className + u";total=0;");
  }
}

TEST_F(ResultDocumentsTest, ChaptersOfOneBookInARowShareAnItem) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request = Request({{u"request", u"ZPM_FTR"}, {u"start", u"0"}});
  const int a1 = m_bookA.chapterIds[0];
  const int a2 = m_bookA.chapterIds[1];
  const int b1 = m_bookB.chapterIds[0];
  // Ids that name no chapter, or no valid row, are left out without breaking a run.
  const CString sections =
      Library().ChapterSectionsXml(request, CIntArray(std::vector<int32_t>{a1, a2, -5, b1, a1, 39999999}));
  // The sections are a fragment with several items side by side; the outer element makes them one
  // document that can be parsed.
  CXmlDocumentPtr doc = LoadXmlString(u"<r>" + sections + u"</r>");
  ASSERT_TRUE(doc) << sections;
  std::vector<int> perItem;
  for (const CXmlNode& item : doc->GetDocumentElement().SelectNodes(u"item")) {
    perItem.push_back(static_cast<int>(item.SelectNodes(u"section").size()));
  }
  // a1 and a2 are neighbours and share an item. b1 has its own, and a1 coming after it opens a
  // third, because only neighbours are joined.
  EXPECT_EQ(perItem, (std::vector<int>{2, 1, 1}));
  // The plain chapter list must not show the zero counts it passes along inside.
  EXPECT_EQ(sections.Find(u"<match>"), -1);
  EXPECT_EQ(Library().ChapterSectionsXml(request, {}), u"");
}

TEST_F(ResultDocumentsTest, HitTotalsAreTheSumOfTheMatchCounts) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request = Request({{u"request", u"ZPM_FTR"}, {u"match", u"1"}});
  // The document is not looked at: the call also writes its results back into the request,
  // replacing the "match" it came with. Here 3 + 1 + 2 gives 6, over 3 chapters.
  Library().HitListXml(request, ThreeHits());
  EXPECT_EQ(request.GetParam(u"match"), u"6");
  EXPECT_EQ(request.GetParam(u"total"), u"3");
}

TEST_F(ResultDocumentsTest, CatalogueItemsMarkTheCatalogueWords) {
  CScopedLock hold(&CBookStore::GetLock());
  // The "orvi:" prefix must be gone before the words are marked, or the text would be searched for
  // the prefix as well. Without a "start" the first rank is 1.
  CServerRequest request = Request({{u"request", u"ZPM_SEARCH"}, {u"expr", EncodeLetterHex(u"orvi:論語")}});
  // The DOI stands in an attribute, so its quotes are escaped too. The title comes from the stored
  // data, where quotes in element text were left as they are.
  EXPECT_EQ(Library().MetadataListXml(request, CIntArray(std::vector<int32_t>{m_bookA.bookId})),
            u"<item metadata_id='0' doi='LY&amp;&apos;&quot;&lt;&gt;' pos='1'><title><orvi.emphersize>論語"
            u"</orvi.emphersize> 'x' \"y\" &lt;z&gt; &amp; w</title></item>");
}

TEST_F(ResultDocumentsTest, ATableThatDoesNotOpenEmptiesTheWholeText) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request = Request({{u"request", u"ZPM_SEARCH"}});
  // Row 0 of database 7, a valid id whose database is not in the store. It comes after a good id,
  // so each text below was already begun when the table fails to open.
  const CIntArray withMissing(std::vector<int32_t>{m_bookA.bookId, MakeGlobalId(7, 0)});
  EXPECT_EQ(Library().MetadataListXml(request, withMissing), u"");
  EXPECT_EQ(Library().BookDoiListXml(withMissing), u"");
  EXPECT_EQ(Library().BookListWithTitlesXml(withMissing), u"");
  // The ids are read as chapter ids here: 0 is the first chapter row of database 1, so this call
  // too has an entry before the failure.
  EXPECT_EQ(Library().ChapterSectionsXml(request, withMissing), u"");
  // Ids outside every database are only left out.
  EXPECT_EQ(Library().BookDoiListXml(CIntArray(std::vector<int32_t>{-1, m_bookB.bookId})),
            u"<books><book doi='MZ' /></books>");
}

TEST_F(ResultDocumentsTest, LongBookListsHoldEveryEntry) {
  CScopedLock hold(&CBookStore::GetLock());
  std::vector<int32_t> ids(100000, m_bookB.bookId);
  // The one different entry comes last, so that the check of the end shows the list was not cut
  // off.
  ids.back() = m_bookA.bookId;
  const CString list = Library().BookListWithTitlesXml(CIntArray(ids));
  const CString entryB = u"<book doi='MZ' title='孟子' />";
  const CString entryA =
      u"<book doi='LY&amp;&apos;&quot;&lt;&gt;' title='論語 &apos;x&apos; &quot;y&quot; &lt;z&gt; &amp; w' />";
  // 7 is the length of "<books>" and 8 that of "</books>". With 28 characters for B's entry and 99
  // for A's this makes 7 + 99999 * 28 + 99 + 8 = 2800086.
  EXPECT_EQ(list.GetLength(), 7 + 99999 * entryB.GetLength() + entryA.GetLength() + 8);
  EXPECT_TRUE(list.EndsWith((entryB + entryA + u"</books>").view()));
}

// Searches answered for account 5, which may see only the rows its selection "2" names.
class ResultSearchTest : public ResultDocumentsTest {
 protected:
  void SetUp() override {
    // Must run first: it adds the books whose ids are used below.
    ResultDocumentsTest::SetUp();
    m_services.restrictions[5] = {false, u"2", u""};
    // Account 9 has the same selection as account 5, but its first value lets it see everything,
    // so the selection must not be applied to it.
    m_services.restrictions[9] = {true, u"2", u""};
    // One list serves both tables: the book id is for searches of books, the chapter id for
    // searches of chapters. Book B and chapter A/c2 are left out, so they must not reach account
    // 5.
    m_services.visible[u"2"] = {m_bookA.bookId, m_bookA.chapterIds[0]};
  }

  // The request of account user (session 12) with the pairs, for a page of ten.
  static CServerRequest UserRequest(int user, SearchParams pairs) {
    CServerRequest request = Request(pairs);
    request.SetParam(u"number", u"10");
    request.SetUser(user, 12);
    return request;
  }

  FakeRequestServices m_services;
  // Declared after m_services, so it is built after it and destroyed before it; the services exist
  // for as long as they are installed.
  ScopedRequestServices m_install{m_services};
};

TEST_F(ResultSearchTest, EveryPathShowsOnlyWhatTheAccountMaySee) {
  CScopedLock hold(&CBookStore::GetLock());
  const CString both = EncodeLetterHex(u"而");  // in A/c1 and B/c1
  struct Case {
    const char* what;
    int user;
    // The list's values live as long as the cases array only because Case is a plain aggregate;
    // given a constructor that takes the list, the member would point at values already gone.
    SearchParams pairs;
    int count;
    const char16_t* shown;
    const char16_t* table;  // narrowed, or null when no narrowing may be asked for
  };
  // Accounts 42 and -202 have no entry among the restrictions. They must get an empty page, and
  // without a narrowing being asked for, since there is no selection to narrow by.
  const Case cases[] = {
      {"catalogue", 5, {{u"request", u"ZPM_SEARCH"}}, 1, u"class=全部圖書;total=1;item=LY&'\"<>@1;", u"metadata"},
      {"catalogue, everything",
       9,
       {{u"request", u"ZPM_SEARCH"}},
       2,
       u"class=全部圖書;total=2;item=LY&'\"<>@1;item=MZ@2;",
       nullptr},
      {"catalogue, no account", 42, {{u"request", u"ZPM_SEARCH"}}, 0, u"class=全部圖書;total=0;", nullptr},
      {"chapters",
       5,
       {{u"request", u"ZPM_FTR"}, {u"expr2", both}},
       1,
       u"class=全部圖書;total=1;section=LY&'\"<>/c1|學而 & 時習|卷一<上>;",
       u"content"},
      {"hits",
       5,
       {{u"request", u"ZPM_FTR"}, {u"match", u"1"}, {u"expr2", both}},
       1,
       u"class=全部圖書;total=1;section=LY&'\"<>/c1|學而 & 時習|卷一<上>;",
       u"content"},
      {"hits, everything",
       9,
       {{u"request", u"ZPM_FTR"}, {u"match", u"3"}, {u"expr2", both}},
       2,
       u"class=全部圖書;total=2;section=LY&'\"<>/c1|學而 & 時習|卷一<上>;section=MZ/c1|梁惠王|;",
       nullptr},
      {"hits, no account",
       -202,
       {{u"request", u"ZPM_FTR"}, {u"match", u"1"}, {u"expr2", both}},
       0,
       u"class=全部圖書;total=0;",
       nullptr},
      // The kind of list chooses the entries: books without a full-text expression, chapters with one.
      {"hits without an expression",
       9,
       {{u"request", u"ZPM_FTR"}, {u"match", u"1"}},
       2,
       u"class=全部圖書;total=2;item=LY&'\"<>@1;item=MZ@2;",
       nullptr},
      {"chapters under the catalogue verb",
       9,
       {{u"request", u"ZPM_SEARCH"}, {u"expr2", both}},
       2,
       u"class=全部圖書;total=2;section=LY&'\"<>/c1|學而 & 時習|卷一<上>;section=MZ/c1|梁惠王|;",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so that one recorded narrowing cannot pass for the next case's.
    m_services.narrowings.clear();
    CServerRequest request = UserRequest(c.user, c.pairs);
    // No search can give -1, so a path that forgets to set the count is noticed.
    int count = -1;
    EXPECT_EQ(Transformed(Library().SearchXml(request, count)), CString(c.shown));
    EXPECT_EQ(count, c.count);
    if (c.table) {
      // Exactly one narrowing, for the table the entries come from: a second one, or one for the
      // other table, fails the case.
      EXPECT_EQ(m_services.narrowings, (std::vector<std::pair<CString, CString>>{{c.table, u"2"}}));
    } else {
      EXPECT_TRUE(m_services.narrowings.empty());
    }
  }
}

TEST_F(ResultSearchTest, RecordedResultsKeepTheNarrowedList) {
  CScopedLock hold(&CBookStore::GetLock());
  // Only this request has both the flag and an account. The plain one lacks the flag, and the
  // third has the flag but an account without a restriction entry; neither may be recorded.
  CServerRequest recorded = UserRequest(5, {{u"request", u"ZPM_SEARCH"}, {u"record_result", u"1"}});
  CServerRequest plain = UserRequest(5, {{u"request", u"ZPM_SEARCH"}});
  CServerRequest anonymous = UserRequest(-202, {{u"request", u"ZPM_SEARCH"}, {u"record_result", u"1"}});
  int count = 0;
  Library().SearchXml(recorded, count);
  Library().SearchXml(plain, count);
  Library().SearchXml(anonymous, count);
  ASSERT_EQ(m_services.recorded.size(), 1u);
  EXPECT_EQ(m_services.recorded[0].userId, 5);
  EXPECT_EQ(m_services.recorded[0].sessionNumber, 12);
  // The search finds both books, but the record holds what account 5 may see, book A alone.
  EXPECT_EQ(m_services.recorded[0].ids, std::vector<int>{m_bookA.bookId});
}

TEST_F(ResultSearchTest, SearchesRestrictedToOneBook) {
  CScopedLock hold(&CBookStore::GetLock());
  const CString both = EncodeLetterHex(u"而");
  struct Case {
    const char* what;
    SearchParams pairs;
    const char16_t* doi;
    const char16_t* shown;
  };
  // Book A has the id 0, so these cases fail if 0 is read as "no restriction". A DOI that names no
  // book, be it unknown or a chapter's, must give an empty page and not the results of the whole
  // library.
  const Case cases[] = {
      // Book A is book 0, the first row of database 1.
      {"chapters of book 0",
       {{u"request", u"ZPM_FTR"}, {u"expr2", both}},
       kDoiA,
       u"class=全部圖書;total=1;section=LY&'\"<>/c1|學而 & 時習|卷一<上>;"},
      {"chapters of a later book",
       {{u"request", u"ZPM_FTR"}, {u"expr2", both}},
       u"MZ",
       u"class=全部圖書;total=1;section=MZ/c1|梁惠王|;"},
      {"book 0 itself", {{u"request", u"ZPM_SEARCH"}}, kDoiA, u"class=全部圖書;total=1;item=LY&'\"<>@1;"},
      {"a book no database holds",
       {{u"request", u"ZPM_FTR"}, {u"expr2", both}},
       u"NOWHERE",
       u"class=全部圖書;total=0;"},
      {"a chapter DOI", {{u"request", u"ZPM_FTR"}, {u"expr2", both}}, u"MZ/c1", u"class=全部圖書;total=0;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Account 9 sees everything, so the book alone narrows these searches.
    CServerRequest request = UserRequest(9, c.pairs);
    EXPECT_EQ(Transformed(Library().SearchBooksXml(request, c.doi)), CString(c.shown));
  }
  // The account's restriction holds here too.
  CServerRequest restricted = UserRequest(5, {{u"request", u"ZPM_FTR"}, {u"expr2", both}});
  // B/c1 matches the expression, but it is outside account 5's selection.
  EXPECT_EQ(Transformed(Library().SearchBooksXml(restricted, u"MZ")), u"class=全部圖書;total=0;");
}

TEST_F(ResultSearchTest, MatchedTablesOfContents) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Case {
    const char* what;
    int user;
    SearchParams pairs;
    CString toc;
  };
  // 學 is in c1 and 政 in c2, so the first expression finds one chapter and "學|政" finds both, listed
  // in row order. The two empty forms differ: "<chapters></chapters>" comes from a search whose
  // chapters were all taken away, "<chapters />" from a request without a known book or without an
  // expression, where no search is run.
  const Case cases[] = {
      {"one chapter matches",
       9,
       {{u"doi", kDoiA}, {u"expr2", EncodeLetterHex(u"政")}},
       CString::FromUtf8(LibraryGolden("toc_matched.txt"))},
      {"both chapters",
       9,
       {{u"doi", kDoiA}, {u"expr2", EncodeLetterHex(u"學|政")}},
       u"<chapters><chapter doi='LY&amp;&apos;&quot;&lt;&gt;/c1'/><chapter doi='LY&amp;&apos;&quot;&lt;&gt;/c2'/>"
       u"</chapters>"},
      {"the class selection does not narrow it",
       9,
       {{u"doi", kDoiA}, {u"expr2", EncodeLetterHex(u"政")}, {u"classify_PMWT", u"3"}},
       CString::FromUtf8(LibraryGolden("toc_matched.txt"))},
      {"the account's restriction does",
       5,
       {{u"doi", kDoiA}, {u"expr2", EncodeLetterHex(u"學|政")}},
       u"<chapters><chapter doi='LY&amp;&apos;&quot;&lt;&gt;/c1'/></chapters>"},
      {"no account", -202, {{u"doi", kDoiA}, {u"expr2", EncodeLetterHex(u"政")}}, u"<chapters></chapters>"},
      {"no such book", 9, {{u"doi", u"NOWHERE"}, {u"expr2", EncodeLetterHex(u"政")}}, u"<chapters />"},
      {"no expression", 9, {{u"doi", kDoiA}}, u"<chapters />"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CServerRequest request = UserRequest(c.user, c.pairs);
    const CString toc = Library().MatchedTocXml(request);
    EXPECT_EQ(toc, c.toc);
    // Both empty forms must parse as documents as well.
    EXPECT_TRUE(LoadXmlString(toc.view()));
  }
}

TEST_F(ResultSearchTest, SectionsCarryTheSnippetsWhenAskedFor) {
  CScopedLock hold(&CBookStore::GetLock());
  // Snippets are taken from the chapter's text in the book's package, and the fixture's books have
  // none on disk. This one repeats A's two chapters with the same names and text.
  const CBookPackage package{kDoiA,
                             MakeBookMetadataXml({kDoiA, u"論語", {}, {}, {}}),
                             {},
                             {{u"c1", kDocumentType, u"學而", DocumentMarkup(u"學而時習之")},
                              {u"c2", kDocumentType, u"為政", DocumentMarkup(u"為政以德")}},
                             {}};
  // Database 1, row 0: the place where the library looks for book A's package.
  ASSERT_EQ(WriteBookPackage(package, PackageFormat::kContainer, Library().GetPackagePath(1, 0, 1)), status::kOk);
  const CString expression = EncodeLetterHex(u"學");
  CServerRequest probe = UserRequest(9, {{u"expr2", expression}});
  // The expected snippet comes from the library itself, so this test checks where it stands in the
  // section and not how it is formed.
  const CString snippets = Library().ChapterContextXml(probe, 1, CString(kDoiA) + u"/c1", kDocumentType);
  // Were the snippet empty, the two cases below would expect the same text and show nothing.
  ASSERT_NE(snippets.Find(u"學"), -1) << snippets;
  for (const char16_t* context : {u"0", u"1"}) {
    CServerRequest request =
        UserRequest(9, {{u"request", u"ZPM_FTR"}, {u"match", u"1"}, {u"expr2", expression}, {u"context", context}});
    int count = 0;
    const CString document = Library().SearchXml(request, count);
    const CString section = u"<title>學而 &amp; 時習</title><match>1</match>";
    // The closing tag is part of the text looked for, so with context "0" nothing may stand
    // between the match count and the end of the section. Wrapping "1" in CString compares the
    // characters; two bare literals would be compared by address.
    EXPECT_NE(document.Find((section + (context == CString(u"1") ? snippets : CString()) + u"</section>").view()), -1)
        << document;
    EXPECT_TRUE(LoadXmlString(document.view())) << document;
  }
}

}  // namespace
