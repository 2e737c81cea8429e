/*
 * Sends ZPM_SEARCH requests through the served path of a small library and checks the reply, the
 * session's history and the log files. Li and Wang ask the same questions: Li's answers are
 * narrowed by the request alone, while Wang's client limits him to one book, SJ. The last test
 * calls the handler directly to see a body that was not set. Within a test the searches build on
 * each other, since each recorded one lengthens the history that later checks compare.
 */
#include "service/server/search_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/letter_hex.h"
#include "common/scoped_lock.h"
#include "service/library/book_store.h"
#include "service/server/library_request_fixture.h"
#include "service/server/request_handlers.h"
#include "service/server/rights_database.h"
#include "service/server/server_reply.h"

namespace {

using orvi::test::ClassNumbersOf;
using orvi::test::SelectValues;
using Texts = std::vector<CString>;

class SearchHandler : public orvi::test::WithSearchLibrary {
 protected:
  void SetUp() override {
    WithSearchLibrary::SetUp();
    RegisterSearchHandler();
  }
  void TearDown() override {
    // The factory is registered outside the fixture object, so it is taken out again before the
    // library goes.
    SetRequestHandlerFactory(RequestHandlerKind::kSearch, {});
    WithSearchLibrary::TearDown();
  }

  // The answer to a ZPM_SEARCH request of the sub-verb, "expr" (plain, sent letter-hex) and
  // further pairs; a failed request is a test failure.
  CString Search(const CString& token, const CString& subVerb, const CString& expr, const CString& more = {}) {
    // Letter-hex keeps the query's own characters apart from the "~" and "@" that divide the
    // request. The text in more must be whole pairs, each ended by "@".
    const orvi::test::ServedReply reply =
        Serve(token, u"request~ZPM_SEARCH." + subVerb + u"@template~XML@expr~" + EncodeLetterHex(expr) + u"@" + more);
    EXPECT_EQ(reply.status, 0) << subVerb;
    EXPECT_EQ(reply.kind, ReplyKind::kXml) << subVerb;
    return reply.text;
  }
  // Li's session's history: each item's expression and total.
  Texts History() {
    // The session is read directly here, outside a served request, so the test has to hold the
    // store lock itself.
    CScopedLock hold(&CBookStore::GetLock());
    Texts items;
    const CSessionRecord* session = CRightsDatabase::GetInstance()->FindSession(11, m_liSession);
    // A missing session gives a text that no expected history equals, so the comparison fails
    // instead of passing as an empty history.
    if (!session) return {u"(no session)"};
    for (const CSearchHistoryItem& item : session->GetHistory()) {
      // The history keeps expressions letter-hex, as they were sent; decoding lets a test write
      // "易=2".
      items.push_back(DecodeLetterHex(item.expr.view()) + FormatText(u"=%d", item.total));
    }
    return items;
  }
  // The DOIs of a result page.
  static Texts PageDois(const CString& page) { return SelectValues(page, u"//item/@doi"); }
};

TEST_F(SearchHandler, ClassificationCountsOnlyForMatchTwo) {
  struct Case {
    const char* name;
    CString match;
    const CString* token;
    CString total;
    std::map<int, CString> numbers;
  };
  // Two titles match "易", and both sit in class 10 inside the subtree of 2, so each of these
  // classes counts 2. Wang may see only SJ, which does not match, so his total and count are 0.
  const Case cases[] = {
      {"counted over metadata", u"2", &m_li, u"2", {{1, u"2"}, {2, u"2"}, {10, u"2"}}},
      {"match 1: plain tree", u"1", &m_li, u"2", {}},
      {"match 3: plain tree", u"3", &m_li, u"2", {}},
      {"what the account may see", u"2", &m_wang, u"0", {{1, u"0"}}},
  };
  for (const Case& c : cases) {
    const CString document = Search(*c.token, u"CLASSIFICATION", u"易", u"classify_PMWT~0@match~" + c.match + u"@");
    EXPECT_EQ(SelectValues(document, u"/data/result/@total"), Texts{c.total}) << c.name;
    EXPECT_EQ(ClassNumbersOf(document), c.numbers) << c.name;
  }
}

TEST_F(SearchHandler, BookAndDoiListsKeepTheSelectedClasses) {
  // Every title holds one of these.
  const CString any = u"易|尚|史";
  EXPECT_EQ(SelectValues(Search(m_li, u"BOOK_LIST", any, u"classify_PMWT~10@"), u"/books/book/@doi"),
            (Texts{u"ZY", u"YZ"}));
  // Class 2 holds no book of its own, though its subtree holds three: BOOK_LIST compares the class
  // itself, while DOI_LIST below takes the subtree.
  EXPECT_EQ(Search(m_li, u"BOOK_LIST", any, u"classify_PMWT~2@"), u"<books></books>") << "exactly the class";
  EXPECT_EQ(Search(m_wang, u"BOOK_LIST", any, u"classify_PMWT~10@"), u"<books></books>");

  struct Case {
    const char* name;
    const CString* token;
    CString selection;
    Texts dois;
  };
  // The last two rows show the intersection: Wang's client leaves SJ, and SJ is not among the
  // three books under class 2.
  const Case cases[] = {
      {"a subtree", &m_li, u"2", {u"ZY", u"SS", u"YZ"}},
      {"all classes", &m_li, u"0", {u"ZY", u"SS", u"SJ", u"YZ"}},
      {"no selection", &m_li, u"", {u"ZY", u"SS", u"SJ", u"YZ"}},
      {"the client's classes", &m_wang, u"0", {u"SJ"}},
      {"the client's and the request's", &m_wang, u"2", {}},
  };
  for (const Case& c : cases) {
    // An empty selection leaves the pair out of the request altogether, which is a different path
    // from sending "0".
    const CString more = c.selection.IsEmpty() ? CString() : u"classify_PMWT~" + c.selection + u"@";
    EXPECT_EQ(SelectValues(Search(*c.token, u"DOI_LIST", any, more), u"/books/book/@doi"), c.dois) << c.name;
  }
}

// The note of a book list asked by another scheme keeps the request's scheme name on one line.
TEST_F(SearchHandler, AnotherSchemesNameCannotBreakTheLogsLines) {
  Search(m_li, u"DOI_LIST", u"易", u"classify_X\n[FATAL] forged~1@");
  // The line break in the name is logged as U+FFFD, whose UTF-8 bytes are EF BF BD, so what
  // follows it stays on the same line.
  EXPECT_NE(Logged().find("--X\xEF\xBF\xBD[FATAL] forged"), std::string::npos) << Logged();
  EXPECT_EQ(Logged().find("\n[FATAL] forged"), std::string::npos) << Logged();
}

TEST_F(SearchHandler, ResultPagesKeepTheHistoryAndLogTheFirstPage) {
  const CString line = u"Li\t127.0.0.1\t2011-03-31 12:00:00\t易\r\n";
  EXPECT_EQ(PageDois(Search(m_li, u"METADATA_LIST", u"易", u"start~0@number~10@history~1@")), (Texts{u"ZY", u"YZ"}));
  EXPECT_EQ(History(), Texts{u"易=2"});
  // The file is named by the month of the entry's time, here March 2011.
  EXPECT_EQ(Utf16Log("Search-2011-03.log"), line);

  // The second page: no log line, but a history item.
  Search(m_li, u"METADATA_LIST", u"易", u"start~10@number~10@history~1@");
  // Without "history" 1 no item; a query that does not parse no log line.
  Search(m_li, u"METADATA_LIST", u"尚", u"start~0@number~10@");
  Search(m_li, u"METADATA_LIST", u"易+(", u"start~0@number~10@history~0@");
  // The second item also says 2, though its page starts at 10: the total counts the matches of the
  // whole search, not of the page.
  EXPECT_EQ(History(), (Texts{u"易=2", u"易=2"}));
  EXPECT_EQ(Utf16Log("Search-2011-03.log"), line + u"Li\t127.0.0.1\t2011-03-31 12:00:00\t尚\r\n");
}

TEST_F(SearchHandler, RefineMergesTheChosenHistoryItem) {
  Search(m_li, u"METADATA_LIST", u"易", u"start~0@number~10@history~1@");
  const CString refine = u"start~0@number~10@operator~-@doi~";
  // History item 0 ("易") less "周": the 易傳 alone.
  EXPECT_EQ(PageDois(Search(m_li, u"REFINE", u"周", refine + u"0@")), Texts{u"YZ"});
  // An index outside the history: "周" as it is, 周易.
  EXPECT_EQ(PageDois(Search(m_li, u"REFINE", u"周", refine + u"-1@")), Texts{u"ZY"});
  // Three items exist by now, the first search and two refinements, so the valid indexes are 0 to
  // 2 and 4 lies past the end.
  EXPECT_EQ(PageDois(Search(m_li, u"REFINE", u"周", refine + u"4@")), Texts{u"ZY"});
  // Requests with an index outside the history are still recorded, each as a plain "周".
  EXPECT_EQ(History(), (Texts{u"易=2", u"(易)-(周)=1", u"周=1", u"周=1"}));
  EXPECT_EQ(Utf16Log("Search-2011-03.log"), u"Li\t127.0.0.1\t2011-03-31 12:00:00\t易\r\n") << "refining logs nothing";
}

TEST_F(SearchHandler, ASubVerbWithoutACaseAnswersNothing) {
  // Process asserts the lock that the request entry would otherwise have taken.
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request;
  // Parsing succeeds, so it is the handler's default branch that declines the sub-verb.
  ASSERT_EQ(request.ParseRequest(u"=user~" + m_li + u"@request~ZPM_SEARCH.ARTICLE_LIST@encoding~utf16@", kLocalHost),
            0);
  CServerContext& context = m_server->Get();
  CSearchHandler handler(context, request);
  EXPECT_EQ(handler.Process(), 0);
  // That branch returns before SetBody, so the pointer is still null.
  EXPECT_EQ(handler.GetBody(), nullptr);
}

}  // namespace
