#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "common/file_util.h"
#include "common/number_text.h"
#include "common/xml_access.h"
#include "service/library/database_list.h"
#include "service/library/library_fixture_for_tests.h"
#include "service/request/book_table_names.h"
#include "service/server/server_response.h"
#include "storage/tables/classify_scheme_registry.h"

namespace {

using orvi::test::AddedBook;
using orvi::test::DocumentMarkup;

// The "number" of each class the document shows, by class id; {-1: ...} when it does not parse.
std::map<int, CString> NumbersOf(const CString& document) {
  CXmlDocumentPtr xml = LoadXmlString(document.view());
  if (!xml) return {{-1, u"(not well-formed)"}};
  std::map<int, CString> numbers;
  for (const CXmlNode& item : xml->SelectNodes(u"/data//item[@number]")) {
    numbers[TextToInt(item.GetAttribute(u"ID"))] = item.GetAttribute(u"number");
  }
  return numbers;
}

// Databases 2 and 1, listed in that order: 易類 (10) and 書類 (11) of the 經部 (2) in database 1,
// 正史類 (16) of the 史部 (3) and another 易類 book in database 2; each book of two chapters.
class ClassifyWriters : public orvi::test::WithLocalLibrary {
 protected:
  void SetUp() override {
    WithLocalLibrary::SetUp();
    UseDatabases({2, 1});
    m_yi = AddTestBook(1, {u"10.1/Y", u"經部/易類", u"周易", Chapters(u"乾元亨利貞", u"坤元亨")});
    m_shu = AddTestBook(1, {u"10.1/S", u"經部/書類", u"尚書", Chapters(u"曰若稽古", u"帝堯")});
    m_shi = AddTestBook(2, {u"10.2/J", u"史部/正史類", u"史記", Chapters(u"黃帝者", u"少典之子")});
    m_yi2 = AddTestBook(2, {u"10.2/Y", u"經部/易類", u"易傳", Chapters(u"大哉乾元", u"至哉坤元")});
  }

  static std::vector<orvi::test::TestChapter> Chapters(const CString& first, const CString& second) {
    return {{u"c1", DocumentMarkup(first)}, {u"c2", DocumentMarkup(second)}};
  }

  AddedBook m_yi, m_shu, m_shi, m_yi2;
};

TEST_F(ClassifyWriters, TheTreeIsTheSchemesWithTheExtraText) {
  const CClassifyScheme* scheme = CClassifySchemeRegistry::GetInstance()->FindScheme(u"PMWT");
  ASSERT_NE(scheme, nullptr);
  EXPECT_EQ(CServerResponse::ClassifyTreeXml(u"<result total='3'/>", u"PMWT"), scheme->TreeXml(u"<result total='3'/>"));
  EXPECT_EQ(CServerResponse::ClassifyTreeXml(u"", u"classify_PMWT"), scheme->TreeXml(u""));
  for (const char16_t* unknown : {u"", u"pmwt", u"XYZ"}) {
    EXPECT_EQ(CServerResponse::ClassifyTreeXml(u"<r/>", unknown), u"") << CString(unknown);
    EXPECT_EQ(CServerResponse::ClassifyCountsXml(CIntArray({m_yi.bookId}), kMetadataTableName, u"", unknown), u"");
    EXPECT_EQ(CServerResponse::ClassifyHitCountsXml({{m_yi.chapterIds[0], 1}}, kContentTableName, u"", unknown), u"");
  }
}

TEST_F(ClassifyWriters, CountsAddUpOverTheListedDatabases) {
  // Book ids of both databases in any order, a repeat, a negative status and an id of
  // database 3, which is not listed.
  const CIntArray books({m_shi.bookId, m_yi.bookId, m_yi2.bookId, m_shu.bookId, m_yi.bookId, -202,
                         2 * kRowsPerDatabase + 1});
  const CString document = CServerResponse::ClassifyCountsXml(books, kMetadataTableName, u"<result/>", u"PMWT");
  EXPECT_EQ(NumbersOf(document), (std::map<int, CString>{
                                     {1, u"5"}, {2, u"4"}, {10, u"3"}, {11, u"1"}, {3, u"1"}, {16, u"1"}}));
  EXPECT_NE(document.Find(u"<result/></data>"), -1) << document;

  // The same key written as the column, over chapters.
  const CIntArray chapters({m_yi2.chapterIds[0], m_yi2.chapterIds[1], m_shi.chapterIds[1], m_yi.chapterIds[0]});
  EXPECT_EQ(NumbersOf(CServerResponse::ClassifyCountsXml(chapters, kContentTableName, u"", u"classify_PMWT")),
            (std::map<int, CString>{{1, u"4"}, {2, u"3"}, {10, u"3"}, {3, u"1"}, {16, u"1"}}));
  // Nothing to count: the root alone, with 0.
  EXPECT_EQ(NumbersOf(CServerResponse::ClassifyCountsXml({}, kMetadataTableName, u"", u"PMWT")),
            (std::map<int, CString>{{1, u"0"}}));
}

TEST_F(ClassifyWriters, HitCountsGiveThePairsAndTheSumsOfTheirValues) {
  const CIdValueList hits = {{m_yi.chapterIds[0], 2}, {m_yi2.chapterIds[1], 5}, {m_shi.chapterIds[0], 1},
                             {m_yi.chapterIds[1], 3}, {3 * kRowsPerDatabase, 9}};
  EXPECT_EQ(NumbersOf(CServerResponse::ClassifyHitCountsXml(hits, kContentTableName, u"", u"PMWT")),
            (std::map<int, CString>{{1, u"4/11"}, {2, u"3/10"}, {10, u"3/10"}, {3, u"1/1"}, {16, u"1/1"}}));
}

TEST_F(ClassifyWriters, ATableThatWillNotOpenEmptiesTheAnswerOnlyWhenItHasIdsToCount) {
  // Database 3 is listed but has no files.
  ASSERT_EQ(WriteUnicodeTextFile(u"/lib/storage/dbinfo.xml",
                                 DatabaseListXml({{1, u"dbBook1", {}, 0, 0}, {3, u"dbBook3", {}, 0, 0}}).view()),
            1);
  ASSERT_EQ(Library().OpenDatabases(), 1) << Logged();
  const int inThree = 2 * kRowsPerDatabase;
  EXPECT_EQ(CServerResponse::ClassifyCountsXml(CIntArray({m_yi.bookId, inThree}), kMetadataTableName, u"", u"PMWT"),
            u"");
  EXPECT_EQ(CServerResponse::ClassifyHitCountsXml({{inThree, 1}}, kContentTableName, u"", u"PMWT"), u"");
  // Database 2 is no longer listed: its ids are not counted.
  EXPECT_EQ(NumbersOf(CServerResponse::ClassifyCountsXml(CIntArray({m_yi.bookId, m_shi.bookId}), kMetadataTableName,
                                                         u"", u"PMWT")),
            (std::map<int, CString>{{1, u"1"}, {2, u"1"}, {10, u"1"}}));
}

}  // namespace
