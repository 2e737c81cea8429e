#include "service/server/rights_request_services.h"

#include <gtest/gtest.h>

#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/clock.h"
#include "service/request/server_request.h"
#include "service/server/local_server.h"
#include "service/server/server_test_fixture.h"
#include "service/server/session_token.h"

namespace {

constexpr uint32_t kLocalHost = 0x7F000001;
constexpr int64_t kStart = 1301572800;  // 2011-03-31 12:00:00 UTC

// Account 5 "Li" of a client that admits every address.
constexpr char16_t kRights[] =
    u"<rights><clients><client id='1' name='Lib' access='2' maxUser='5'/></clients><users>"
    u"<user id='5' name='Li' client='1' group='201' user_number='2'/></users></rights>";

// Two servers' contexts, one over the process's rights database, whose account 5 holds session
// 12, and one over a database of its own, whose account 5 holds session 13.
class RightsRequestServicesTest : public orvi::test::RightsTest {
 protected:
  void SetUp() override {
    CRightsDatabase& process = LoadRights(kRights);
    CScopedLock hold(&CBookStore::GetLock());
    CXmlDocumentPtr document = CXmlDocument::ParseText(kRights);
    ASSERT_TRUE(document);
    ASSERT_EQ(m_own.LoadDocument(*document), 1);
    process.FindUserById(5)->AddSession(5, 12, u"127.0.0.1");
    m_own.FindUserById(5)->AddSession(5, 13, u"127.0.0.1");
  }

  orvi::ScopedFakeClock m_clock{kStart};
  CRightsDatabase m_own;
  CServerContext m_processContext{nullptr, *CRightsDatabase::GetInstance(), *CQueryResultCache::GetInstance(),
                                  *CXslTemplateCache::GetInstance()};
  CServerContext m_ownContext{nullptr, m_own, *CQueryResultCache::GetInstance(), *CXslTemplateCache::GetInstance()};
};

// A request parsed through either context's services is checked against its own database.
TEST_F(RightsRequestServicesTest, EachContextsServicesAnswerFromItsOwnRightsDatabase) {
  CRightsRequestServices processServices(m_processContext);
  CRightsRequestServices ownServices(m_ownContext);
  const struct {
    CRightsRequestServices* services;
    int session;
    int status;
  } cases[] = {
      {&processServices, 12, status::kOk},
      {&processServices, 13, status::kSessionTimedOut},
      {&ownServices, 13, status::kOk},
      {&ownServices, 12, status::kSessionTimedOut},
  };
  CScopedLock hold(&CBookStore::GetLock());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.services == &ownServices ? "own database" : "process's database");
    ScopedRequestServices install(*c.services);
    CServerRequest request;
    const CString token = MakeSessionToken(u"Li", 5, c.session, kLocalHost);
    EXPECT_EQ(request.ParseRequest(u"=user~" + token + u"@request~ZPM_TOC@encoding~utf16@", kLocalHost), c.status)
        << c.session;
  }
}

// The request of one context's session, served by the entry: 0, or the status of the refusal.
int Serve(CServerContext& context, const CString& verb, int session) {
  const CString text = u"=user~" + MakeSessionToken(u"Li", 5, session, kLocalHost) + u"@request~" + verb +
                       u"@encoding~utf16@";
  int kind = 0;
  int length = 0;
  CString type;
  std::unique_ptr<BYTE[]> buffer;
  return ServeLocalRequest(context, text, kLocalHost, kind, type, length, buffer);
}

// Two contexts serve side by side, each over a rights database of its own, with neither's
// services installed: each request is checked, touched and ended in its own context's database.
TEST_F(RightsRequestServicesTest, EachContextServesItsRequestsFromItsOwnRightsDatabase) {
  ASSERT_NE(&GetRequestServices(), &m_processContext.Services());
  ASSERT_NE(&GetRequestServices(), &m_ownContext.Services());

  m_clock.Advance(30);
  EXPECT_EQ(Serve(m_processContext, u"ZPM_PING", 12), status::kOk);
  EXPECT_EQ(Serve(m_ownContext, u"ZPM_PING", 12), status::kSessionTimedOut);
  EXPECT_EQ(Serve(m_ownContext, u"ZPM_PING", 13), status::kOk);
  EXPECT_EQ(Serve(m_processContext, u"ZPM_PING", 13), status::kSessionTimedOut);
  EXPECT_EQ(Serve(m_ownContext, u"ZPM_LOGOUT", 13), status::kOk);
  CScopedLock hold(&CBookStore::GetLock());
  EXPECT_EQ(m_own.FindSession(5, 13), nullptr);
  ASSERT_NE(CRightsDatabase::GetInstance()->FindSession(5, 12), nullptr) << "the other context's session stays";
  EXPECT_EQ(CRightsDatabase::GetInstance()->FindSession(5, 12)->m_lastAccessTime, kStart + 30);
}

}  // namespace
