#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/letter_hex.h"
#include "common/xml_access.h"
#include "common/xml_escape.h"
#include "platform/xsl_stylesheet.h"
#include "service/library/book_database_set.h"
#include "service/library/library_files_for_tests.h"
#include "service/library/library_fixture_for_tests.h"
#include "service/request/fake_request_services.h"
#include "service/request/server_request.h"
#include "storage/tables/store_database.h"

namespace {

using orvi::test::AddedBook;
using orvi::test::DocumentMarkup;
using orvi::test::FakeRequestServices;
using orvi::test::LibraryGolden;

// A request holding the pairs in order.
CServerRequest Request(std::initializer_list<std::pair<const char16_t*, CString>> pairs) {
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
    UseDatabases({1, 2});
    m_bookA = AddTestBook(1, {kDoiA,
                              u"經部/四書類",
                              kTitleA,
                              {{u"c1", DocumentMarkup(u"學而時習之"), kDocumentType, u"學而 & 時習", {}, u"卷一<上>"},
                               {u"c2", DocumentMarkup(u"為政以德"), kDocumentType, u"為政", {}, u"卷一"}},
                              {},
                              u"<title>" + EscapeXmlText(kTitleA) + u"</title>"});
    m_deleted = AddTestBook(1, {u"GONE", u"經部/四書類", u"亡", {}});
    DeleteBookRow(1, RowOfGlobalId(m_deleted.bookId));
    m_bookB = AddTestBook(
        2, {u"MZ", u"經部/四書類", u"孟子", {{u"c1", DocumentMarkup(u"孟子見梁惠王"), kDocumentType, u"梁惠王"}}});
    ASSERT_EQ(m_bookA.bookId, 0);
    ASSERT_EQ(m_bookB.bookId, 40000000);
  }

  // Deletes the "metadata" row with the store closed, as another session would have.
  void DeleteBookRow(int databaseNumber, int row) {
    Library().CloseDatabases();
    {
      CStoreDatabase database(CBookDatabaseSet::kStoreKind, CBookDatabaseSet::kPageCacheBytes);
      ASSERT_EQ(database.Open(BookDatabasePath(kBase, BookDatabaseName(databaseNumber)), OPEN_READWRITE), 1);
      ASSERT_EQ(database.FindTable(kMetadataTableName)->DeleteRecord(row), 1);
      ASSERT_EQ(database.Close(), 1);
    }
    Reopen();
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

TEST_F(ResultDocumentsTest, DocumentsMatchTheirGoldenFiles) {
  CServerRequest books = Request({{u"request", u"ZPM_SEARCH"}, {u"start", u"0"}, {u"number", u"10"}});
  CServerRequest hits =
      Request({{u"request", u"ZPM_FTR.ARTICLE_LIST"}, {u"match", u"1"}, {u"start", u"0"}, {u"number", u"10"}});
  const CIntArray listed(std::vector<int32_t>{m_bookA.bookId, m_deleted.bookId, m_bookB.bookId});
  struct Case {
    const char* golden;
    CString document;
    const char16_t* shown;
  };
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
  std::vector<int32_t> ids;
  for (int i = 0; i < 25; ++i) ids.push_back(i % 2 == 0 ? m_bookA.bookId : m_bookB.bookId);
  struct Case {
    const char16_t* start;
    const char16_t* number;
    std::vector<int> ranks;
  };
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
    CString expected = u"class=全部圖書;total=25;";
    for (const int rank : c.ranks) {
      expected += FormatText(u"item=%s@%d;", rank % 2 == 1 ? kDoiA : u"MZ", rank);
    }
    EXPECT_EQ(Transformed(document), expected);
  }
}

TEST_F(ResultDocumentsTest, ClassNames) {
  struct Case {
    std::vector<std::pair<const char16_t*, CString>> pairs;
    const char16_t* className;
  };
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
    EXPECT_EQ(Transformed(Library().BookListXml(request, {})), CString(u"class=") + c.className + u";total=0;");
  }
}

TEST_F(ResultDocumentsTest, ChaptersOfOneBookInARowShareAnItem) {
  CServerRequest request = Request({{u"request", u"ZPM_FTR"}, {u"start", u"0"}});
  const int a1 = m_bookA.chapterIds[0];
  const int a2 = m_bookA.chapterIds[1];
  const int b1 = m_bookB.chapterIds[0];
  // Ids that name no chapter, or no valid row, are left out without breaking a run.
  const CString sections =
      Library().ChapterSectionsXml(request, CIntArray(std::vector<int32_t>{a1, a2, -5, b1, a1, 39999999}));
  CXmlDocumentPtr doc = LoadXmlString(u"<r>" + sections + u"</r>");
  ASSERT_TRUE(doc) << sections;
  std::vector<int> perItem;
  for (const CXmlNode& item : doc->GetDocumentElement().SelectNodes(u"item")) {
    perItem.push_back(static_cast<int>(item.SelectNodes(u"section").size()));
  }
  EXPECT_EQ(perItem, (std::vector<int>{2, 1, 1}));
  EXPECT_EQ(sections.Find(u"<match>"), -1);
  EXPECT_EQ(Library().ChapterSectionsXml(request, {}), u"");
}

TEST_F(ResultDocumentsTest, HitTotalsAreTheSumOfTheMatchCounts) {
  CServerRequest request = Request({{u"request", u"ZPM_FTR"}, {u"match", u"1"}});
  Library().HitListXml(request, ThreeHits());
  EXPECT_EQ(request.GetParam(u"match"), u"6");
  EXPECT_EQ(request.GetParam(u"total"), u"3");
}

TEST_F(ResultDocumentsTest, CatalogueItemsMarkTheCatalogueWords) {
  CServerRequest request = Request({{u"request", u"ZPM_SEARCH"}, {u"expr", EncodeLetterHex(u"orvi:論語")}});
  EXPECT_EQ(Library().MetadataListXml(request, CIntArray(std::vector<int32_t>{m_bookA.bookId})),
            u"<item metadata_id='0' doi='LY&amp;&apos;&quot;&lt;&gt;' pos='1'><title><orvi.emphersize>論語"
            u"</orvi.emphersize> 'x' \"y\" &lt;z&gt; &amp; w</title></item>");
}

TEST_F(ResultDocumentsTest, ATableThatDoesNotOpenEmptiesTheWholeText) {
  CServerRequest request = Request({{u"request", u"ZPM_SEARCH"}});
  const CIntArray withMissing(std::vector<int32_t>{m_bookA.bookId, MakeGlobalId(7, 0)});
  EXPECT_EQ(Library().MetadataListXml(request, withMissing), u"");
  EXPECT_EQ(Library().BookDoiListXml(withMissing), u"");
  EXPECT_EQ(Library().BookListWithTitlesXml(withMissing), u"");
  EXPECT_EQ(Library().ChapterSectionsXml(request, withMissing), u"");
  // Ids outside every database are only left out.
  EXPECT_EQ(Library().BookDoiListXml(CIntArray(std::vector<int32_t>{-1, m_bookB.bookId})),
            u"<books><book doi='MZ' /></books>");
}

TEST_F(ResultDocumentsTest, LongBookListsHoldEveryEntry) {
  std::vector<int32_t> ids(100000, m_bookB.bookId);
  ids.back() = m_bookA.bookId;
  const CString list = Library().BookListWithTitlesXml(CIntArray(ids));
  const CString entryB = u"<book doi='MZ' title='孟子' />";
  const CString entryA =
      u"<book doi='LY&amp;&apos;&quot;&lt;&gt;' title='論語 &apos;x&apos; &quot;y&quot; &lt;z&gt; &amp; w' />";
  EXPECT_EQ(list.GetLength(), 7 + 99999 * entryB.GetLength() + entryA.GetLength() + 8);
  EXPECT_TRUE(list.EndsWith((entryB + entryA + u"</books>").view()));
}

}  // namespace
