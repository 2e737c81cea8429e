/*
 * Runs whole ZPM_STAT requests against a small rights document and fixture log days, and checks
 * who gets which statistics and in what form. Run does what a client's request would need: it
 * opens a session, builds its token, parses the request text and calls Process under the store
 * lock. StatsOf then cuts the statistics out of the body so that cases compare only that part. The
 * log folder is set outside the fixture object, so SetUp and TearDown must stay paired.
 */
#include "service/server/stat_handler.h"

#include <gtest/gtest.h>

#include <string>

#include "common/date_time_text.h"
#include "common/letter_hex.h"
#include "common/scoped_lock.h"
#include "service/library/book_store.h"
#include "service/library/log_database_folder.h"
#include "service/server/log_database.h"
#include "service/server/rights_request_services.h"
#include "service/server/server_test_fixture.h"
#include "service/server/session_token.h"
#include "service/server/stat_test_fixture.h"

namespace {

// Run gives the same address to OpenSession, MakeSessionToken and ParseRequest, so that session,
// token and request agree.
constexpr uint32_t kLocal = 0x7F000001;

// Li is a plain user and Near the administrator of client 4; Far administers client 5. Root
// belongs to client 5 as well, so his reading of client 4 shows that his group decides and not his
// client.
constexpr char16_t kRights[] =
    uR"(<rights SessionID="100" maxID="40" maxInterval="600">
<clients><client id="4" name="Open" access="2" maxUser="50"/><client id="5" name="Other" access="2" maxUser="50"/>
</clients><users>
<user id="11" client="4" name="Li" group="201" user_number="50"/>
<user id="12" client="5" name="Far" group="202" user_number="50"/>
<user id="13" client="4" name="Near" group="202" user_number="50"/>
<user id="14" client="5" name="Root" group="203" user_number="50"/>
</users></rights>)";

// The golden CSV file as text (UTF-8).
CString Golden(const char* name) { return CString::FromUtf8(orvi::test::StatFixture(name)); }

// The statistics over the fixture days of tools/make_stat_fixtures.py.
class StatHandlerTest : public orvi::test::ConnectedRightsTest {
 protected:
  void SetUp() override {
    orvi::test::PutStatDays(m_fs, "/store/log/");
    SetLogDatabaseFolder(u"/store/log/");
    m_rights = &LoadRights(kRights);
    // Run opens a new session on each call and closes none, eleven of them in the longest test;
    // the limit leaves room for that.
    m_connection->SetSessionLimit(100);
  }
  // The folder setting and the log database's state for today are not members of the fixture, so
  // they are reset here by hand, before the base class takes its part down.
  void TearDown() override {
    CLogDatabase::ReleaseToday();
    SetLogDatabaseFolder(u"");
    ConnectedRightsTest::TearDown();
  }

  // The handler of the request, run for a fresh session of the account.
  std::unique_ptr<CStatHandler> Run(int userId, const CString& name, int group, const CString& request) {
    // Process asserts that the store lock is held and does not take it itself.
    CScopedLock hold(&CBookStore::GetLock());
    const int session = m_rights->OpenSession(userId, kLocal, group);
    EXPECT_GT(session, 0);
    const CString token = MakeSessionToken(name, userId, session, kLocal);
    CServerRequest parsed;
    // The request argument must end with "@", because the encoding parameter is appended straight
    // to it. The range leaves out the fixture days 2024-01-29 and 2024-02-03, so rows counted from
    // either would show up as a difference.
    EXPECT_EQ(parsed.ParseRequest(u"=user~" + token + u"@request~ZPM_STAT@sdate~2024-01-30@edate~2024-02-02 23:59:59@" +
                                      request + u"encoding~utf16@",
                                  kLocal),
              0);
    CServerContext& context = m_server->Get();
    auto handler = std::make_unique<CStatHandler>(context, parsed);
    EXPECT_EQ(handler->Process(), 0);
    return handler;
  }
  std::unique_ptr<CStatHandler> RunAsRoot(const CString& request) { return Run(14, u"Root", 203, request); }

  // The statistics after the result element, without the closing "</data>"; "(none)" without
  // the result element.
  static CString StatsOf(const CServerResponse& response) {
    const CString body = response.GetBodyText();
    // The 5 is the length of the searched text. When it is not found, Find gives -1 and
    // afterResult becomes 4, which the check below catches as less than 5.
    const int afterResult = body.Find(u" />\r\n") + 5;
    if (!body.StartsWith(u"<data><result ") || afterResult < 5 || !body.EndsWith(u"</data>")) return u"(none)";
    // The 7 is the length of "</data>".
    return body.Mid(afterResult, body.GetLength() - afterResult - 7);
  }

  // Must be declared before m_install, which is built from it and has to be destroyed first.
  CRightsRequestServices m_services{m_server->Get()};
  ScopedRequestServices m_install{m_services};
  CRightsDatabase* m_rights = nullptr;
};

TEST_F(StatHandlerTest, WhoReadsWhichStatistics) {
  // What the log database gives for the request's range (its own tests check that).
  const auto keywords = [](const CLogSelection& selection) {
    // The expected text comes from the log database itself, so the cases test only the access
    // decision and the selection passed on.
    return CLogDatabase::KeywordStats(selection, TextToDateTime(u"2024-01-30"), TextToDateTime(u"2024-02-02 23:59:59"));
  };
  // An empty stats means refused or no such client, as with client 9, which even Root cannot read.
  // "<stat></stat>" is different: Far may ask for li, but his own client has no rows of that
  // account.
  const struct {
    int id;
    const char16_t* name;
    int group;
    CString request;
    CString stats;
  } cases[] = {
      {11, u"Li", 201, u"type~KEYWORD@client_id~4@", u""},
      {12, u"Far", 202, u"type~KEYWORD@client_id~4@", u""},
      {13, u"Near", 202, u"type~KEYWORD@client_id~4@", keywords({u"Open", {}})},
      {14, u"Root", 203, u"type~KEYWORD@client_id~4@", keywords({u"Open", {}})},
      {14, u"Root", 203, u"type~KEYWORD@client_id~9@", u""},
      {12, u"Far", 202, u"type~ACCESS@client_id~4@logType~1@", u""},
      {11, u"Li", 201, u"type~EDITOR_ALL@", u""},
      {12, u"Far", 202, u"type~EDITOR_ALL@",  // its own client's rows only
       u"<stat><item client_id='5'><Client>Other</Client><Under>zhao</Under><User></User><Time>0小時0分0秒</Time>"
       u"<ModifySearch>7</ModifySearch><ReplaceSearch>0</ReplaceSearch><SingleModify>0</SingleModify>"
       u"<SingleReplace>0</SingleReplace><Modify>0</Modify><Replace>0</Replace></item></stat>"},
      {12, u"Far", 202, u"type~EDITOR_USER@userName~" + EncodeLetterHex(u"li") + u"@", u"<stat></stat>"},
      {13, u"Near", 202, u"type~EDITOR_KEYWORD@userName~" + EncodeLetterHex(u"wu") + u"@", keywords({u"Open", u"wu"})},
      {12, u"Far", 202, u"type~EDITOR_KEYWORD@", u"<keywords><item keyword='a' number='50' /></keywords>"},
  };
  for (const auto& c : cases) {
    const auto handler = Run(c.id, c.name, c.group, c.request);
    EXPECT_EQ(StatsOf(*handler), c.stats) << CString(c.name) << " " << c.request;
    EXPECT_EQ(handler->GetContentType(), u"text/xml");
  }
  // Without keyword rows of Open in the fixture, the cases that compare them would pass while
  // showing nothing.
  EXPECT_NE(keywords({u"Open", {}}), u"<keywords></keywords>");
}

TEST_F(StatHandlerTest, TextAnswersMatchTheirGoldenFiles) {
  const auto keywords = RunAsRoot(u"type~KEYWORD@client_id~4@format~text@");
  EXPECT_EQ(keywords->GetContentType(), u"text/plain");
  EXPECT_EQ(keywords->GetBodyText(), Golden("keywords_open.csv"));
  const auto access = RunAsRoot(u"type~ACCESS@client_id~4@logType~1@format~text@");
  EXPECT_EQ(access->GetBodyText(), Golden("access_open.csv"));
  // For others, the header line alone.
  const auto refused = Run(11, u"Li", 201, u"type~KEYWORD@client_id~4@format~text@");
  EXPECT_EQ(refused->GetContentType(), u"text/plain");
  EXPECT_EQ(refused->GetBodyText(), u"關鍵詞,筆數\r\n");
  // The refused answer still follows logType: 2 gives the header of the paper columns.
  EXPECT_EQ(Run(11, u"Li", 201, u"type~ACCESS@client_id~4@logType~2@format~text@")->GetBodyText(),
            u"報刊,版名,版次,筆數\r\n");
}

TEST_F(StatHandlerTest, HostileValuesStayWellFormedAndUnknownTypesSetNoBody) {
  // As Root, the EDITOR kinds run without a client filter and so take in the values of every
  // client in the range.
  for (const char16_t* request : {u"type~KEYWORD@client_id~4@", u"type~EDITOR_KEYWORD@", u"type~EDITOR_ALL@",
                                  u"type~ACCESS@client_id~4@logType~1@"}) {
    EXPECT_TRUE(orvi::test::IsWellFormedXml(RunAsRoot(request)->GetBodyText())) << CString(request);
  }
  // Types are compared as exact text: another case, an empty type and a mere prefix of a known one
  // all end in Process before SetBody.
  for (const char16_t* request : {u"type~keyword@client_id~4@", u"type~@", u"type~EDITOR@"}) {
    EXPECT_EQ(RunAsRoot(request)->GetBody(), nullptr) << CString(request);
  }
}

}  // namespace
