#include "service/server/rights_request_services.h"

#include <gtest/gtest.h>

#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/request/server_request.h"
#include "service/server/server_test_fixture.h"
#include "service/server/session_token.h"

namespace {

constexpr uint32_t kLocalHost = 0x7F000001;

// Account 5 "Li" of a client that admits every address.
constexpr char16_t kRights[] =
    u"<rights><clients><client id='1' name='Lib' access='2' maxUser='5'/></clients><users>"
    u"<user id='5' name='Li' client='1' group='201' user_number='2'/></users></rights>";

using RightsRequestServicesTest = orvi::test::RightsTest;

// Two servers' contexts, one over the process's rights database and one over a database of
// its own: a request parsed through either's services is checked against its own database.
TEST_F(RightsRequestServicesTest, EachContextsServicesAnswerFromItsOwnRightsDatabase) {
  CRightsDatabase& process = LoadRights(kRights);
  CRightsDatabase own;
  CXmlDocumentPtr document = CXmlDocument::ParseText(kRights);
  ASSERT_TRUE(document);
  ASSERT_EQ(own.LoadDocument(*document), 1);
  process.FindUserById(5)->AddSession(5, 12, u"127.0.0.1");
  own.FindUserById(5)->AddSession(5, 13, u"127.0.0.1");

  CServerContext processContext(nullptr, process, *CQueryResultCache::GetInstance(), *CXslTemplateCache::GetInstance());
  CServerContext ownContext(nullptr, own, *CQueryResultCache::GetInstance(), *CXslTemplateCache::GetInstance());
  CRightsRequestServices processServices(processContext);
  CRightsRequestServices ownServices(ownContext);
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

}  // namespace
