// Test support of the administration verbs: a rights database of three clients and their
// accounts, callers with open sessions, and one request answered by an answer function.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/letter_hex.h"
#include "common/scoped_lock.h"
#include "service/library/book_store.h"
#include "service/request/server_request.h"
#include "service/server/admin_access.h"
#include "service/server/server_response.h"
#include "service/server/server_test_fixture.h"

namespace orvi::test {

// Client 1 "Alpha" holds a reader, a client administrator and a system administrator;
// client 2 "Beta" a reader and its only administrator; client 3 "Gamma" nobody. Account 16
// belongs to a client that does not exist.
inline constexpr char16_t kAdminRights[] =
    uR"(<rights SessionID="100" maxID="40" maxInterval="600">
<clients>
<client id="1" name="Alpha" access="2" maxUser="50" startTime="2010-01-01" endTime="2030-01-01"
 maxImageNumber="5" classify="c1"><ip sub="Lab" start="10.0.0.1" end="10.0.0.9"/></client>
<client id="2" name="Beta" access="3" maxUser="20" startTime="2010-01-01" endTime="2030-01-01"
 maxImageNumber="0" classify=""/>
<client id="3" name="Gamma" access="1" maxUser="10" startTime="2010-01-01" endTime="2030-01-01"
 maxImageNumber="0" classify=""/>
</clients>
<users>
<user id="11" client="1" name="Reader" group="201" user_number="1" password="" copyLimit="100" copyTimeLimit="10"/>
<user id="12" client="1" name="Boss" group="202" user_number="1" password=""/>
<user id="13" client="2" name="Other" group="202" user_number="1" password=""/>
<user id="14" client="1" name="Root" group="203" user_number="1" password=""/>
<user id="15" client="2" name="Reader2" group="201" user_number="1" password=""/>
<user id="16" client="9" name="Stray" group="201" user_number="1" password=""/>
</users>
</rights>)";

// The answer to a "startTime" that is not a date.
inline constexpr char16_t kBadStartTime[] =
    u"<message type='error'>開始使用日期 格式不正確，請使用(yyyy-mm-dd)！</message>";

// The address the test callers' sessions come from.
inline constexpr uint32_t kCallerAddress = Ip(10, 0, 0, 5);

// What an answer function put into the response.
struct AdminAnswer {
  bool hasBody = false;
  CString type;
  CString text;
  CString resultXml;  // the result element the request wrote, for documents
};

// A request's parameters and the answer a check gives them.
struct AdminCheckCase {
  const char* what;
  std::vector<CRequestParam> params;
  CString answer;
};

using AdminAnswerFunction = void (*)(CServerContext&, const CAdminCaller&, CServerRequest&, CServerResponse&);

class AdminRequestTest : public ConnectedRightsTest {
 protected:
  static constexpr int kReader = 11;
  static constexpr int kBoss = 12;
  static constexpr int kOtherBoss = 13;
  static constexpr int kRoot = 14;
  static constexpr int kReader2 = 15;
  static constexpr int kStray = 16;

  void SetUp() override {
    m_rights = &LoadRights(kAdminRights);
    m_connection->SetSessionLimit(100);
  }

  // Letter-hex, for the parameters read decoded.
  static CString Hex(const CString& text) { return EncodeLetterHex(text); }

  // The request verb with the parameters (a later pair of a name replaces the earlier
  // value), from the account (with no session unless one was opened with Open), answered
  // by answer.
  AdminAnswer Run(AdminAnswerFunction answer, int callerId, const CString& verb,
                  const std::vector<CRequestParam>& params) {
    CServerRequest request;
    request.SetParam(u"request", verb);
    for (const CRequestParam& param : params) request.SetParam(param.name, param.value);
    request.SetParam(u"encoding", u"utf16");
    request.SetUser(callerId, SessionOf(callerId));
    CServerRequest copy(request);
    CServerResponse response(request);
    CServerContext& context = m_server->Get();
    {
      CScopedLock hold(&context.StoreLock());
      answer(context, CAdminCaller::Of(*m_rights, response.GetRequest()), response.GetRequest(), response);
    }
    AdminAnswer result;
    result.hasBody = response.GetBody() != nullptr;
    result.type = response.GetContentType();
    result.text = response.GetBodyText();
    result.resultXml = copy.WriteResultXml(0, 0);
    return result;
  }

  // Sends each case's parameters on a freshly loaded database and checks the answer:
  // rights.xml is unchanged after every answer but success, and changed after success.
  template <typename Send>
  void ExpectChecks(const std::vector<AdminCheckCase>& cases, const CString& success, Send send) {
    for (const AdminCheckCase& check : cases) {
      SCOPED_TRACE(check.what);
      CRightsDatabase::Release();
      m_rights = &LoadRights(kAdminRights);
      const std::string before = RightsOnDisk();
      EXPECT_EQ(send(check.params).text, check.answer);
      if (check.answer == success) {
        EXPECT_NE(RightsOnDisk(), before);
      } else {
        EXPECT_EQ(RightsOnDisk(), before);
      }
    }
  }

  // Opens a session of the account from kCallerAddress; later requests of it carry it.
  void Open(int id) {
    CScopedLock hold(&CBookStore::GetLock());
    const CUserRecord* user = m_rights->FindUserById(id);
    ASSERT_NE(user, nullptr);
    m_sessions.emplace_back(id, m_rights->OpenSession(id, kCallerAddress, user->m_group));
    ASSERT_GT(m_sessions.back().second, 0);
  }
  int SessionOf(int id) const {
    for (const auto& [user, session] : m_sessions) {
      if (user == id) return session;
    }
    return -1;
  }
  // This month's Account log.
  CString AccountLog() const { return Utf16LogFile("Account-2011-03.log"); }

  CRightsDatabase* m_rights = nullptr;
  std::vector<std::pair<int, int>> m_sessions;
};

}  // namespace orvi::test
