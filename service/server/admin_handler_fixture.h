// Test support of the administration handler: the local library and rights database of
// WithLibraryRequests, the handler registered, a connection whose package scan and
// authorised-user text a test sets, and one account of each kind with a session open:
//   client 3 "Home": 11 Reader (201), 12 Boss (202), 14 Root (203), 15 Colleague (201);
//   client 4 "Away" (range 10.4.0.1-10.4.0.9): 13 Chief (202), 16 Stranger (201).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "service/server/admin_handler.h"
#include "service/server/library_request_fixture.h"
#include "service/server/request_handlers.h"

namespace orvi::test {

// A connection whose package scan answers scanResult, recording each database number.
class AdminTestConnection : public FakeServerConnection {
 public:
  bool ScanPackages(int databaseId) override {
    scanned.push_back(databaseId);
    return scanResult;
  }
  CString GetAuthUser() override { return authUser; }

  bool scanResult = false;
  std::vector<int> scanned;
  CString authUser;
};

inline constexpr char16_t kAdminHandlerRights[] =
    uR"(<rights SessionID="100" maxID="40" maxInterval="3600"
 searchLimit="7" copyLimit="8" copyTimeLimit="9">
<clients>
<client id="3" name="Home" access="2" maxUser="9"/>
<client id="4" name="Away" access="2" maxUser="9"><ip sub="Hall" start="10.4.0.1" end="10.4.0.9"/></client>
</clients>
<users>
<user id="11" client="3" name="Reader" group="201" user_number="1"/>
<user id="12" client="3" name="Boss" group="202" user_number="1"/>
<user id="13" client="4" name="Chief" group="202" user_number="1"/>
<user id="14" client="3" name="Root" group="203" user_number="1"/>
<user id="15" client="3" name="Colleague" group="201" user_number="1"/>
<user id="16" client="4" name="Stranger" group="201" user_number="1"/>
</users>
</rights>)";

class WithAdminRequests : public WithLibraryRequests {
 protected:
  enum Account { kReader = 11, kBoss = 12, kChief = 13, kRoot = 14, kColleague = 15, kStranger = 16 };

  void SetUp() override {
    WithLibraryRequests::SetUp();
    m_server.reset();
    m_connection.reset();
    CDataSource::SetFactory(ConnectionKind::kLocal, [] { return new AdminTestConnection; });
    m_admin = static_cast<AdminTestConnection*>(CDataSource::GetInstance(0));
    m_connection.reset(m_admin);
    m_server.emplace(m_connection.get());
    m_admin->SetSessionLimit(10);
    m_admin->Init(u"", u"", 0, u"/program", u"/data");
    LoadRights(kAdminHandlerRights);
    for (const int id : {kReader, kBoss, kChief, kRoot, kColleague, kStranger}) {
      m_tokens[id] = OpenSession(id, &m_sessions[id]);
      ASSERT_FALSE(m_tokens[id].IsEmpty()) << id;
    }
    RegisterAdminHandler();
  }
  void TearDown() override {
    SetRequestHandlerFactory(RequestHandlerKind::kAdmin, {});
    WithLibraryRequests::TearDown();
  }

  // The body of the request sent by the account (its text ends with "@"); a failed request
  // is a test failure.
  CString Admin(int account, const CString& request) {
    const ServedReply reply = Serve(m_tokens[account], request + u"template~XML@");
    EXPECT_EQ(reply.status, 0) << request;
    return reply.text;
  }
  // Every file of the store and rights.xml with its bytes; the logs are left out.
  std::string StoreAndRights() const {
    std::string all;
    for (const std::string& path : m_fs.ListTree()) {
      if (path.starts_with("/data/log/") || path.ends_with("/")) continue;
      if (!path.starts_with("/lib/") && path != "/data/rights.xml") continue;
      all += path + "\n" + m_fs.GetFile(path).value_or("") + "\n";
    }
    return all;
  }
  CString RightsXmlText() const {
    const std::string bytes = m_fs.GetFile("/data/rights.xml").value_or("");
    return CString(orvi::LoadUtf16LE(bytes.data() + 2, (bytes.size() - 2) / 2));
  }

  AdminTestConnection* m_admin = nullptr;
  std::map<int, CString> m_tokens;
  std::map<int, int> m_sessions;
};

}  // namespace orvi::test
