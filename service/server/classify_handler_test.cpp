/*
 * Sends full-text requests through the serving path of a small two-database library and checks the
 * XML replies by path queries, together with the search and error logs. The fixture registers the
 * handler factory after the base set-up and clears it before the base tear-down, so the
 * registration lasts for one test. Most tests repeat the query 元 as the account m_li and, to see
 * the effect of a client restriction, as m_wang. The expected numbers of the different sub-verbs
 * therefore describe the same matches and have to change together.
 */
#include "service/server/classify_handler.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "common/letter_hex.h"
#include "service/library/book_search_columns.h"
#include "service/server/library_request_fixture.h"
#include "service/server/request_handlers.h"
#include "service/server/server_reply.h"
#include "storage/tables/keyword_index.h"

namespace {

using orvi::test::ClassNumbersOf;
using orvi::test::SelectValues;
using Numbers = std::map<int, CString>;
using Texts = std::vector<CString>;

class ClassifyHandler : public orvi::test::WithSearchLibrary {
 protected:
  void SetUp() override {
    WithSearchLibrary::SetUp();
    RegisterClassifyHandler();
  }
  void TearDown() override {
    // An empty factory undoes the registration, since the registry outlives the fixture.
    SetRequestHandlerFactory(RequestHandlerKind::kClassify, {});
    WithSearchLibrary::TearDown();
  }

  // The text of a ZPM_FTR request of the sub-verb, "expr" and "expr2" (plain, sent
  // letter-hex) and further pairs; a failed request is a test failure.
  CString Ftr(const CString& token, const CString& subVerb, const CString& expr, const CString& expr2,
              const CString& more = {}) {
    // Pairs are written key~value and closed by "@", so "more" has to bring its own closing "@",
    // as in "start~0@number~10@".
    const orvi::test::ServedReply reply = Serve(token, u"request~ZPM_FTR." + subVerb + u"@template~XML@expr~" +
                                                           EncodeLetterHex(expr) + u"@expr2~" + EncodeLetterHex(expr2) +
                                                           u"@" + more);
    // These are EXPECT and not ASSERT because a gtest ASSERT returns without a value, which a
    // function returning text cannot do.
    EXPECT_EQ(reply.status, 0) << subVerb;
    EXPECT_EQ(reply.kind, ReplyKind::kXml) << subVerb;
    return reply.text;
  }
};

// A class counts the matches of its whole subtree. For 元, class 10 has 3 and class 11 has 1, which
// makes 4 for class 2; with the 1 of class 3 the root gets 5, the same as the total. The pairs of
// match 3 read hits/sum of hit values, and both halves are equal here because each hit has the
// value 1.
TEST_F(ClassifyHandler, ClassificationCountsByMatch) {
  struct Case {
    const char* name;
    CString match;
    CString expr;
    CString expr2;
    bool restricted;  // Wang, whose client sees 史部 only
    CString total;
    Numbers numbers;  // empty: the tree without numbers
  };
  const Case cases[] = {
      {"hits, plain tree", u"1", u"", u"元", false, u"5", {}},
      {"chapters counted over content",
       u"2",
       u"",
       u"元",
       false,
       u"5",  //
       {{1, u"5"}, {2, u"4"}, {10, u"3"}, {11, u"1"}, {3, u"1"}, {16, u"1"}}},
      // Book ids of a catalogue search: counted over metadata.
      {"books counted over metadata", u"2", u"易", u"", false, u"2", {{1, u"2"}, {2, u"2"}, {10, u"2"}}},
      {"hit pairs over content",
       u"3",
       u"",
       u"元",
       false,
       u"5",  //
       {{1, u"5/5"}, {2, u"4/4"}, {10, u"3/3"}, {11, u"1/1"}, {3, u"1/1"}, {16, u"1/1"}}},
      {"no match, plain tree", u"", u"", u"元", false, u"5", {}},
      {"another match, plain tree", u"7", u"易", u"", false, u"2", {}},
      {"counts the account may see", u"2", u"", u"元", true, u"1", {{1, u"1"}, {3, u"1"}, {16, u"1"}}},
      {"hits the account may see", u"3", u"", u"元", true, u"1", {{1, u"1/1"}, {3, u"1/1"}, {16, u"1/1"}}},
  };
  for (const Case& c : cases) {
    // classify_PMWT names the scheme for the tree; with the value 0 it does not narrow the
    // matches, as the totals of 5 show.
    const CString document = Ftr(c.restricted ? m_wang : m_li, u"CLASSIFICATION", c.expr, c.expr2,
                                 u"classify_PMWT~0@match~" + c.match + u"@");
    EXPECT_EQ(SelectValues(document, u"/data/result/@total"), Texts{c.total}) << c.name;
    EXPECT_EQ(ClassNumbersOf(document), c.numbers) << c.name;
    EXPECT_EQ(SelectValues(document, u"/data/item/@ID"), Texts{u"1"}) << c.name << ": the scheme's root";
    if (c.numbers.empty()) {
      // An empty number map would also come from an empty answer, so the size proves that the
      // whole scheme was written.
      EXPECT_EQ(SelectValues(document, u"//item").size(), 34u) << c.name << ": every class";
    }
  }
}

// ZY matches with two chapters, so listing it once shows that chapters are merged into books.
// Class 10 lies below class 2, yet selecting 2 lists nothing: a book is found only under the very
// class it is filed in, unlike the counts of the tree, which include subtrees.
TEST_F(ClassifyHandler, BookListsTheBooksOfTheMatchesInTheClassOnce) {
  struct Case {
    const char* name;
    CString expr;
    CString expr2;
    CString more;
    bool restricted;
    Texts dois;
  };
  const Case cases[] = {
      {"chapters of one book in a row", u"", u"元", u"classify_PMWT~10@", false, {u"ZY", u"YZ"}},
      {"from the hits", u"", u"元", u"classify_PMWT~10@match~1@", false, {u"ZY", u"YZ"}},
      {"books of a catalogue search", u"易", u"", u"classify_PMWT~10@", false, {u"ZY", u"YZ"}},
      {"exactly the class, not its subtree", u"", u"元", u"classify_PMWT~2@", false, {}},
      {"no class selected", u"", u"元", u"", false, {u"ZY", u"SS", u"SJ", u"YZ"}},
      {"the account's client restriction", u"", u"元", u"classify_PMWT~16@", true, {u"SJ"}},
      {"outside the account's classes", u"", u"元", u"classify_PMWT~10@", true, {}},
  };
  for (const Case& c : cases) {
    const CString list = Ftr(c.restricted ? m_wang : m_li, u"BOOK_LIST", c.expr, c.expr2, c.more);
    EXPECT_EQ(SelectValues(list, u"/books/book/@doi"), c.dois) << c.name;
    // No dois would also be found in an empty text, so the empty list element is compared
    // literally.
    if (c.dois.empty()) {
      EXPECT_EQ(list, u"<books></books>") << c.name;
    }
  }
}

TEST_F(ClassifyHandler, TheFirstResultPageWritesTheSearchLog) {
  const CString page = Ftr(m_li, u"ARTICLE_LIST", u"", u"元", u"start~0@number~10@");
  EXPECT_EQ(SelectValues(page, u"/data/result/@total"), Texts{u"5"});
  EXPECT_EQ(Utf16Log("Search-2011-03.log"), u"Li\t127.0.0.1\t2011-03-31 12:00:00\t元\r\n");

  // Neither a later page nor an expression with an unclosed parenthesis may add a line, so the log
  // must read the same afterwards.
  Ftr(m_li, u"ARTICLE_LIST", u"", u"元", u"start~10@number~10@");
  Ftr(m_li, u"ARTICLE_LIST", u"", u"元+(", u"start~0@number~10@");
  EXPECT_EQ(Utf16Log("Search-2011-03.log"), u"Li\t127.0.0.1\t2011-03-31 12:00:00\t元\r\n") << "one line only";
}

// The five chapters matching 元 lie in four books: two in ZY and one each in SS, SJ and YZ. Lists
// of books therefore have four entries and the list of chapters five.
TEST_F(ClassifyHandler, ChapterAndBookListsOfTheMatches) {
  EXPECT_EQ(SelectValues(Ftr(m_li, u"MATCH_ARTICLE", u"", u"元", u"doi~ZY@"), u"/chapters/chapter/@doi"),
            (Texts{u"ZY/c1", u"ZY/c2"}));
  // The catalogue items of the matching books, each once, as far as the account may see.
  EXPECT_EQ(SelectValues(Ftr(m_li, u"METADATA_LIST", u"", u"元", u"start~0@number~10@"), u"//item/@doi"),
            (Texts{u"ZY", u"SS", u"SJ", u"YZ"}));
  EXPECT_EQ(SelectValues(Ftr(m_wang, u"METADATA_LIST", u"", u"元", u"start~0@number~10@"), u"//item/@doi"),
            Texts{u"SJ"});
  // Result pages of the chapters: all of them, or those of one book.
  EXPECT_EQ(SelectValues(Ftr(m_li, u"CHAPTER_LIST", u"", u"元", u"start~0@number~10@"), u"//section/@DOI").size(), 5u);
  EXPECT_EQ(SelectValues(Ftr(m_li, u"CHAPTER_LIST", u"", u"元", u"doi~SJ@start~0@number~10@"), u"//section/@DOI"),
            Texts{u"SJ/c2"});
}

TEST_F(ClassifyHandler, ASubVerbWithoutACaseAnswersNothing) {
  // Process asserts that the store lock is held, and calling it directly leaves taking the lock to
  // the test.
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request;
  ASSERT_EQ(request.ParseRequest(u"=user~" + m_li + u"@request~ZPM_FTR.GET@encoding~utf16@", kLocalHost), 0);
  CServerContext& context = m_server->Get();
  CClassifyHandler handler(context, request);
  EXPECT_EQ(handler.Process(), 0);
  // A null body, not an empty one, shows that SetBody was never called.
  EXPECT_EQ(handler.GetBody(), nullptr);
}

}  // namespace

// A damaged list of "元" in database 1: its searches find nothing there, the other database
// answers, the reply keeps its status, and the error log names the index and the cause once.
TEST_F(ClassifyHandler, ADatabaseWhoseListIsDamagedIsPassedOverAndLoggedOnce) {
  // The index is reached directly through the store, so the lock is taken before the table is
  // opened and stays held during the requests.
  CScopedLock hold(&CBookStore::GetLock());
  CStoreTable* content = Library().OpenTableForSearch(1, kContentTableName);
  ASSERT_NE(content, nullptr);
  // Segments belong to the keyword index type, hence the cast from the column's general index; a
  // null result would mean the column has another kind of index.
  auto* index = dynamic_cast<CKeywordIndex*>(content->GetIndex(content->GetColumnNumber(kIndexColumn)));
  ASSERT_NE(index, nullptr);
  CFullTextIndex& segment = index->GetSegments().GetSegment(0);
  const uint8_t cut = 0xC0;  // a varint cut off at the end of the list
  ASSERT_EQ(segment.GetPostingStore()->Add(u'元', segment.GetEndPosition(), &cut, 1), 1);

  EXPECT_EQ(SelectValues(Ftr(m_li, u"ARTICLE_LIST", u"", u"元", u"start~0@number~10@"), u"//section/@DOI"),
            (Texts{u"SJ/c2", u"YZ/c1"}));
  // This query contains 元 too and so reads the damaged list a second time, which is what gives the
  // "once" check below its meaning.
  EXPECT_EQ(SelectValues(Ftr(m_li, u"ARTICLE_LIST", u"", u"乾元", u"start~0@number~10@"), u"//section/@DOI"),
            Texts{u"YZ/c1"});
  // The term is logged as the character's code in decimal: 元 is U+5143, and 0x5143 is 20803.
  const std::string line =
      "全文索引不能搜索--full-text index 'dbBook1_content_index_001.idx': posting list of term 20803";
  EXPECT_NE(Logged().find(line), std::string::npos) << Logged();
  // The first and the last occurrence are at the same offset only if the line occurs once.
  EXPECT_EQ(Logged().find(line), Logged().rfind(line)) << "once";
}
