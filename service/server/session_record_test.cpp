/*
 * Checks that a session record keeps its selected books and searches, and that the account around
 * it hands data to the right record. Records are built either directly, with zero times and
 * address, or through CUserRecord::AddSession, which fills these in from the clock and the dotted
 * address. Requests from one helper feed the history, both straight into a record and by way of
 * the account, which picks the record by the session number in the request. Tests that go through
 * an account hold the store lock throughout.
 */
#include "service/server/session_record.h"

#include <gtest/gtest.h>

#include "common/letter_hex.h"
#include "common/scoped_lock.h"
#include "platform/clock.h"
#include "service/library/book_store.h"
#include "service/request/server_request.h"
#include "service/server/server_test_fixture.h"
#include "service/server/user_record.h"

namespace {

using orvi::test::IsWellFormedXml;
using orvi::test::ScopedTimeZone;

// The expression travels in letter form, so it is encoded here, and the history later holds that
// form and not the plain text. The filter_ parameters come back as filters without the prefix:
// filter_lib~1 becomes lib with 1. SetUser fixes the session number that RecordSessionSearch goes
// by.
CServerRequest SearchRequest(const CString& expr, int sessionNumber) {
  CServerRequest request;
  request.ParseRequest(u"request~ZPM_SEARCH@expr~" + EncodeLetterHex(expr) +
                           u"@sdate~2001-01-01@edate~2002-02-02@filter_lib~1@filter_type~B@",
                       0);
  request.SetUser(5, sessionNumber);
  return request;
}

std::vector<int32_t> Items(const CIntArray& array) { return std::vector<int32_t>(array.begin(), array.end()); }

TEST(SessionRecord, AFreshSessionsUserLine) {
  CScopedLock hold(&CBookStore::GetLock());
  ScopedTimeZone zone("UTC");
  // Ten seconds before midnight UTC on the last day of March 2011, so the zone set above matters:
  // one hour further east the line would show 1 April, 00:59:50.
  orvi::ScopedFakeClock clock(1301615990);
  CUserRecord user;
  user.AddSession(5, 12, u"127.0.0.1");
  const CSessionRecord& session = user.m_sessions.at(0);
  EXPECT_EQ(session.m_address, 0x7F000001u);
  EXPECT_EQ(session.m_logonTime, session.m_lastAccessTime);
  EXPECT_EQ(session.ToUserXml(u"Li", u"李", u"Main", u"普通用戶", u"li@example.org", u"Library A", 3),
            u"<user name='Li' actual_name='李' sub='Main' id='5' ip='127.0.0.1' type = '普通用戶' client='Library A' "
            u"log_time='2011-03-31 23:59:50' access_time='2011-03-31 23:59:50' email='li@example.org' index='3' "
            u"session='12' />");

  const CSessionRecord blank(7, 8);
  EXPECT_EQ(blank.m_logonTime, 0);
  EXPECT_EQ(blank.m_address, 0u);
  EXPECT_TRUE(blank.GetHistory().empty());
  EXPECT_TRUE(blank.GetSelectedBooks().IsEmpty());
}

TEST(SessionRecord, HostileTextsAreEscaped) {
  const CSessionRecord session(5, 12);
  // XML 1.0 does not allow the control unit \x01, hence the U+FFFD expected below. The line break
  // can come back intact only if it is written as character references, since a parser turns a
  // literal one inside an attribute into a space.
  const CString hostile(u"a'b\"c<d>e&f\x01\r\n");
  const CString line = session.ToUserXml(hostile, hostile, hostile, hostile, hostile, hostile, 0);
  EXPECT_TRUE(IsWellFormedXml(line));
  CXmlDocumentPtr document = CXmlDocument::ParseText(line.view());
  ASSERT_TRUE(document);
  for (const char16_t* name : {u"name", u"actual_name", u"sub", u"type", u"email", u"client"}) {
    EXPECT_EQ(document->GetDocumentElement().GetAttribute(name), u"a'b\"c<d>e&f\uFFFD\r\n") << CString(name);
  }
}

TEST(SessionRecord, SelectedBooksAreReplaced) {
  CSessionRecord session(5, 12);
  session.SetSelectedBooks(CIntArray({1, 2, 3}));
  session.SetSelectedBooks(CIntArray({40000001}));
  EXPECT_EQ(Items(session.GetSelectedBooks()), std::vector<int32_t>({40000001}));
}

TEST(SessionRecord, HistoryItemsFromRequestsAndSavedElements) {
  CSessionRecord session(5, 12);
  session.AddHistoryItem(SearchRequest(u"孔子", 12), 42);
  // The two blanks before total and the one before the closing bracket matter, because ToSavedXml
  // must give back this exact text.
  const CString savedText(u"<item expr='EB' sdate='s' edate='e'  total='7' ><filter type='lib' value='2' /></item>");
  CXmlDocumentPtr saved = CXmlDocument::ParseText(savedText.view());
  ASSERT_TRUE(saved);
  session.AddHistoryItemFromXml(saved->GetDocumentElement());
  ASSERT_EQ(session.GetHistory().size(), 2u);
  const CSearchHistoryItem& first = session.GetHistory()[0];
  EXPECT_EQ(first.expr, EncodeLetterHex(u"孔子"));
  EXPECT_EQ(first.sdate, u"2001-01-01");
  EXPECT_EQ(first.edate, u"2002-02-02");
  EXPECT_EQ(first.filters, CRequestParamList({{u"lib", u"1"}, {u"type", u"B"}}));
  EXPECT_EQ(first.total, 42);
  EXPECT_EQ(session.GetHistory()[1].ToSavedXml(), savedText);
}

TEST(SessionRecord, CopiesShareNothing) {
  CScopedLock hold(&CBookStore::GetLock());
  CSessionRecord original(5, 12);
  original.SetSelectedBooks(CIntArray({1, 2}));
  original.AddHistoryItem(SearchRequest(u"a", 12), 1);

  CSessionRecord copy = original;
  copy.SetSelectedBooks(CIntArray({9}));
  copy.AddHistoryItem(SearchRequest(u"b", 12), 2);
  EXPECT_EQ(Items(original.GetSelectedBooks()), std::vector<int32_t>({1, 2}));
  ASSERT_EQ(original.GetHistory().size(), 1u);
  EXPECT_EQ(original.GetHistory()[0].total, 1);

  // A growing session list moves its records and keeps them equal.
  CUserRecord user;
  user.m_sessions.push_back(original);
  // Twenty additions outgrow the list's storage, so a record that lost its books or history while
  // being relocated would show in element 0.
  for (int i = 0; i < 20; ++i) user.AddSession(5, 100 + i, u"10.0.0.1");
  EXPECT_EQ(Items(user.m_sessions[0].GetSelectedBooks()), std::vector<int32_t>({1, 2}));
  EXPECT_EQ(user.m_sessions[0].GetHistory()[0].ToSavedXml(), original.GetHistory()[0].ToSavedXml());
}

TEST(SessionRecord, AccountsRouteToTheNamedSession) {
  CScopedLock hold(&CBookStore::GetLock());
  CUserRecord user;
  user.AddSession(5, 12, u"10.0.0.1");
  user.AddSession(5, 13, u"10.0.0.2");
  user.AddSessionHistory(13, CIntArray({7}));
  // There is no session 99: the books are dropped and no session is created for them, as the null
  // FindSession(99) at the end shows.
  user.AddSessionHistory(99, CIntArray({8}));
  user.RecordSessionSearch(SearchRequest(u"x", 12), 3);
  // This search is dropped too, so session 12 keeps one item, with total 3.
  user.RecordSessionSearch(SearchRequest(u"y", 99), 4);
  CXmlDocumentPtr saved = CXmlDocument::ParseText(u"<item expr='EB' total='1' />");
  user.AddSearchHistoryFromXml(13, saved->GetDocumentElement());
  user.AddSearchHistoryFromXml(98, saved->GetDocumentElement());

  EXPECT_TRUE(user.FindSession(12)->GetSelectedBooks().IsEmpty());
  EXPECT_EQ(Items(user.FindSession(13)->GetSelectedBooks()), std::vector<int32_t>({7}));
  ASSERT_EQ(user.FindSession(12)->GetHistory().size(), 1u);
  EXPECT_EQ(user.FindSession(12)->GetHistory()[0].total, 3);
  ASSERT_EQ(user.FindSession(13)->GetHistory().size(), 1u);
  EXPECT_EQ(user.FindSession(13)->GetHistory()[0].expr, u"EB");
  EXPECT_EQ(user.FindSession(99), nullptr);
}

}  // namespace
