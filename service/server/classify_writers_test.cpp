/*
 * Calls the three classification writers directly and reads the class numbers back from the trees
 * they return. The id lists are put together by hand from the fixture's books and chapters, which
 * lets them mix in repeats, negative ids and ids of databases that are not listed. Each test holds
 * the store lock throughout, because the counting writers open tables of the shared store.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "common/file_util.h"
#include "service/library/database_list.h"
#include "service/request/book_table_names.h"
#include "service/server/library_request_fixture.h"
#include "service/server/server_response.h"
#include "storage/tables/classify_scheme_registry.h"

namespace {

using orvi::test::ClassNumbersOf;

// The books of WithSearchLibrary, counted without a request over the process's store and schemes.
class ClassifyWriters : public orvi::test::WithSearchLibrary {
 protected:
  // The tree comes from the scheme alone, so this helper needs neither the store nor its lock,
  // unlike the two counting helpers below.
  static CString TreeXml(const CString& extra, const CString& key) {
    return CServerResponse::ClassifyTreeXml(*CClassifySchemeRegistry::GetInstance(), extra, key);
  }
  CString CountsXml(const CIntArray& ids, const CString& table, const CString& extra, const CString& key)
      REQUIRES(CBookStore::GetLock()) {
    return CServerResponse::ClassifyCountsXml(Library(), *CClassifySchemeRegistry::GetInstance(), ids, table, extra,
                                              key);
  }
  CString HitCountsXml(const CIdValueList& hits, const CString& table, const CString& extra, const CString& key)
      REQUIRES(CBookStore::GetLock()) {
    return CServerResponse::ClassifyHitCountsXml(Library(), *CClassifySchemeRegistry::GetInstance(), hits, table, extra,
                                                 key);
  }
};

TEST_F(ClassifyWriters, TheTreeIsTheSchemesWithTheExtraText) {
  CScopedLock hold(&CBookStore::GetLock());
  const CClassifyScheme* scheme = CClassifySchemeRegistry::GetInstance()->FindScheme(u"PMWT");
  ASSERT_NE(scheme, nullptr);
  EXPECT_EQ(TreeXml(u"<result total='3'/>", u"PMWT"), scheme->TreeXml(u"<result total='3'/>"));
  EXPECT_EQ(TreeXml(u"", u"classify_PMWT"), scheme->TreeXml(u""));
  // An unknown key empties the whole answer, the extra text included. Lower-case "pmwt" is among
  // them because keys are matched with case.
  for (const char16_t* unknown : {u"", u"pmwt", u"XYZ"}) {
    EXPECT_EQ(TreeXml(u"<r/>", unknown), u"") << CString(unknown);
    EXPECT_EQ(CountsXml(CIntArray({m_yi.bookId}), kMetadataTableName, u"", unknown), u"");
    EXPECT_EQ(HitCountsXml({{m_yi.chapterIds[0], 1}}, kContentTableName, u"", unknown), u"");
  }
}

TEST_F(ClassifyWriters, CountsAddUpOverTheListedDatabases) {
  CScopedLock hold(&CBookStore::GetLock());
  // Book ids of both databases in any order, a repeat, a negative status and an id of
  // database 3, which is not listed.
  const CIntArray books(
      {m_shi.bookId, m_yi.bookId, m_yi2.bookId, m_shu.bookId, m_yi.bookId, -202, 2 * kRowsPerDatabase + 1});
  // Five ids remain after the negative one and the one of database 3 are skipped. The repeated
  // book counts twice: m_yi twice and m_yi2 once make 3 in class 10, m_shu adds 1 in class 11, and
  // m_shi is the 1 of classes 3 and 16.
  const CString document = CountsXml(books, kMetadataTableName, u"<result/>", u"PMWT");
  EXPECT_EQ(ClassNumbersOf(document),
            (std::map<int, CString>{{1, u"5"}, {2, u"4"}, {10, u"3"}, {11, u"1"}, {3, u"1"}, {16, u"1"}}));
  // The extra text stands last, directly before the closing tag of the document.
  EXPECT_NE(document.Find(u"<result/></data>"), -1) << document;

  // The same key written as the column, over chapters.
  const CIntArray chapters({m_yi2.chapterIds[0], m_yi2.chapterIds[1], m_shi.chapterIds[1], m_yi.chapterIds[0]});
  // Chapters of one book count separately: two of m_yi2 and one of m_yi give class 10 its 3.
  EXPECT_EQ(ClassNumbersOf(CountsXml(chapters, kContentTableName, u"", u"classify_PMWT")),
            (std::map<int, CString>{{1, u"4"}, {2, u"3"}, {10, u"3"}, {3, u"1"}, {16, u"1"}}));
  // Nothing to count: the root alone, with 0.
  EXPECT_EQ(ClassNumbersOf(CountsXml({}, kMetadataTableName, u"", u"PMWT")), (std::map<int, CString>{{1, u"0"}}));
}

TEST_F(ClassifyWriters, HitCountsGiveThePairsAndTheSumsOfTheirValues) {
  CScopedLock hold(&CBookStore::GetLock());
  const CIdValueList hits = {{m_yi.chapterIds[0], 2},
                             {m_yi2.chapterIds[1], 5},
                             {m_shi.chapterIds[0], 1},
                             {m_yi.chapterIds[1], 3},
                             {3 * kRowsPerDatabase, 9}};
  // In class 10 the three pairs have the values 2, 5 and 3, hence 3/10; the chapter of m_shi adds
  // one pair of value 1, so the root has 4/11. The last pair belongs to no listed database, and
  // its 9 enters no sum.
  EXPECT_EQ(ClassNumbersOf(HitCountsXml(hits, kContentTableName, u"", u"PMWT")),
            (std::map<int, CString>{{1, u"4/11"}, {2, u"3/10"}, {10, u"3/10"}, {3, u"1/1"}, {16, u"1/1"}}));
}

TEST_F(ClassifyWriters, ATableThatWillNotOpenEmptiesTheAnswerOnlyWhenItHasIdsToCount) {
  CScopedLock hold(&CBookStore::GetLock());
  // Database 3 is listed but has no files.
  ASSERT_EQ(WriteUnicodeTextFile(u"/lib/storage/dbinfo.xml",
                                 DatabaseListXml({{1, u"dbBook1", {}, 0, 0}, {3, u"dbBook3", {}, 0, 0}}).view()),
            1);
  // Reopening succeeds although database 3 has no files, so the failure shows only when one of its
  // tables is asked for.
  ASSERT_EQ(Library().OpenDatabases(), 1) << Logged();
  const int inThree = 2 * kRowsPerDatabase;
  // The book in database 1 could be counted, but a partial count would look complete, so one table
  // that does not open empties the answer.
  EXPECT_EQ(CountsXml(CIntArray({m_yi.bookId, inThree}), kMetadataTableName, u"", u"PMWT"), u"");
  EXPECT_EQ(HitCountsXml({{inThree, 1}}, kContentTableName, u"", u"PMWT"), u"");
  // Database 2 is no longer listed: its ids are not counted.
  const CIntArray books({m_yi.bookId, m_shi.bookId});
  // An id of an unlisted database is skipped without opening anything, so m_yi alone is counted
  // and the answer is not emptied.
  EXPECT_EQ(ClassNumbersOf(CountsXml(books, kMetadataTableName, u"", u"PMWT")),
            (std::map<int, CString>{{1, u"1"}, {2, u"1"}, {10, u"1"}}));
}

}  // namespace
