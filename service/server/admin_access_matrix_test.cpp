// Every administrative sub-verb against a reader, a client administrator of another
// client, a client administrator of the same client and a system administrator.
#include <gtest/gtest.h>

#include "common/letter_hex.h"
#include "common/scoped_lock.h"
#include "service/library/book_store.h"
#include "service/server/admin_access.h"
#include "service/server/admin_handler_fixture.h"
#include "service/server/local_server.h"
#include "service/server/request_dispatch.h"

namespace {

using orvi::test::WithAdminRequests;

// Adds nothing to its base; it only names the suite. The four callers, their sessions, Admin() and
// StoreAndRights() used below come from WithAdminRequests.
class AdminAccessMatrix : public WithAdminRequests {};

// A refused request answers the refusal and leaves rights.xml and the store byte for byte;
// an allowed one answers something else. Callers run in the order of the columns, so a row's
// allowed requests may change what later callers find, never what a refusal is checked on.
TEST_F(AdminAccessMatrix, EverySubVerbByEveryCaller) {
  // CAdminHandler::Process asserts this lock, so it is held for the whole table. The snapshots and
  // the closing look at the rights database fall under the same hold.
  CScopedLock hold(&CBookStore::GetLock());
  // This order is the column order of allowed[] below. The rows aim mostly at client 3, which
  // kBoss administers and kReader belongs to, while kChief has client 4: the two
  // IPADDRESS.GET_LIST rows show the difference.
  const int callers[] = {kReader, kChief, kBoss, kRoot};
  const CString colleagueSession = FormatText(u"%d", m_sessions[kColleague]);
  // Starts and ends with the separator, so it can be appended straight to a name or to another
  // value. The limits and dates pass CheckLimitsAndPeriod (maxUser 9 lies in 1 to 5000), which
  // lets an allowed caller get beyond the permission check.
  const CString kClientValues =
      u"@maxUser~9@startTime~2020-01-01@endTime~2030-01-01@maxImageNumber~0@classify~@imageParam~@";
  const CString kUserValues = u"@password~" + EncodeLetterHex(u"pw") +
                              u"@user_number~1@copyLimit~0@copyTimeLimit~0@startTime~2020-01-01"
                              u"@endTime~2030-01-01@";
  const struct {
    CString request;
    bool allowed[4];  // by the callers in order
  } rows[] = {
      {u"request~ZPM_ONLINE_USER.GET@", {false, true, true, true}},
      {u"request~ZPM_LOGOUT_FORCE@session_id~" + colleagueSession + u"@", {false, false, true, true}},
      {u"request~ZPM_GET_AUTH_USER@", {false, true, true, true}},
      {u"request~ZPM_LIB.GET_LIST@", {true, true, true, true}},
      {u"request~ZPM_LIB.GET@database_id~1@", {true, true, true, true}},
      {u"request~ZPM_LIB.CLEAR@lib_id~1@", {false, false, false, true}},
      {u"request~ZPM_LIB.ADD@", {false, false, false, true}},
      {u"request~ZPM_LIB.RECONSTRUCT@lib_id~1@", {false, false, false, true}},
      {u"request~ZPM_IPADDRESS.ADD@client_id~3@sub~" + EncodeLetterHex(u"Lab") +
           u"@startAddress~10.3.0.1@endAddress~10.3.0.9@",
       {false, false, true, true}},
      {u"request~ZPM_IPADDRESS.MODIFY@client_id~3@sub~" + EncodeLetterHex(u"Lab") +
           u"@startAddressOld~10.3.0.1@endAddressOld~10.3.0.9@startAddress~10.3.1.1@endAddress~10.3.1.9@",
       {false, false, true, true}},
      {u"request~ZPM_IPADDRESS.DELETE@client_id~3@startAddress~10.3.1.1@endAddress~10.3.1.9@",
       {false, false, true, true}},
      {u"request~ZPM_IPADDRESS.GET_LIST@client_id~3@", {true, false, true, true}},
      {u"request~ZPM_IPADDRESS.GET_LIST@client_id~4@", {false, true, false, true}},
      {u"request~ZPM_SETTING.GET@", {true, true, true, true}},
      {u"request~ZPM_SETTING.MODIFY@maxInterval~120@searchLimit~1@copyLimit~2@copyTimeLimit~3@",
       {false, false, false, true}},
      {u"request~ZPM_CLIENT.ADD@client_name~" + EncodeLetterHex(u"Branch") + kClientValues,
       {false, false, false, true}},
      {u"request~ZPM_CLIENT.MODIFY@client_id~3@access~2" + kClientValues, {false, false, true, true}},
      {u"request~ZPM_CLIENT.GET@client_id~3@", {true, false, true, true}},
      {u"request~ZPM_CLIENT.GET_LIST@", {true, true, true, true}},
      {u"request~ZPM_CLIENT.DELETE@client_id~41@", {false, false, false, true}},  // the added Branch
      {u"request~ZPM_USER.ADD@client_id~3@group~201@user_name~" + EncodeLetterHex(u"Added") + kUserValues,
       {false, false, true, true}},
      {u"request~ZPM_USER.ADD@client_id~3@group~203@user_name~" + EncodeLetterHex(u"Super") + kUserValues,
       {false, false, false, true}},
      {u"request~ZPM_USER.MODIFY@user_id~15@user_number~1@copyLimit~0@copyTimeLimit~0@", {false, false, true, true}},
      {u"request~ZPM_USER.MODIFY@user_id~14@user_number~1@copyLimit~0@copyTimeLimit~0@", {false, false, false, true}},
      {u"request~ZPM_USER.PASSWORD@user_id~11@password~" + EncodeLetterHex(u"n'ew"), {true, false, true, true}},
      {u"request~ZPM_USER.PASSWORD@user_id~15@password~" + EncodeLetterHex(u"n'ew"), {false, false, true, true}},
      {u"request~ZPM_USER.MODIFY_NAME@user_id~15@name~" + EncodeLetterHex(u"Mate"), {false, false, true, true}},
      {u"request~ZPM_USER.MODIFY_TIME@user_id~15@startTime~2020-01-01@endTime~2030-01-01@", {false, false, true, true}},
      {u"request~ZPM_USER.GET@user_id~11@", {true, false, true, true}},
      {u"request~ZPM_USER.GET@user_id~15@", {false, false, true, true}},
      {u"request~ZPM_USER.GET_LIST@client_id~3@", {true, false, true, true}},
      {u"request~ZPM_USER.DELETE@user_id~15@", {false, false, true, true}},
  };
  for (const auto& row : rows) {
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(row.request.ToUtf8() + " by " + std::to_string(callers[i]));
      // Taken anew for each caller, not once per row: kBoss may already have changed the store
      // when kRoot's turn comes, and a refusal is compared only with the state just before it.
      const std::string before = StoreAndRights();
      const CString body = Admin(callers[i], row.request);
      if (row.allowed[i]) {
        // Only the refusal text is excluded, so an allowed request may still fail for another
        // reason. In the LOGOUT_FORCE row kBoss ends the colleague's session; kRoot then names a
        // session without a holder and gets the "not found" message, which still counts as
        // allowed.
        EXPECT_NE(body, kAdminRefusalMessage);
      } else {
        EXPECT_EQ(body, kAdminRefusalMessage);
        EXPECT_EQ(StoreAndRights(), before);
      }
    }
  }
  // The allowed requests did their work.
  EXPECT_EQ(CRightsDatabase::GetInstance()->FindSession(kColleague, m_sessions[kColleague]), nullptr);
  // 120 comes from the SETTING.MODIFY row, which succeeds for kRoot alone; the next test shows
  // 3600 as the value without it.
  EXPECT_EQ(CRightsDatabase::GetInstance()->GetMaxInterval(), 120);
}

// Without a valid session the request is refused before any handler is made, and the
// log-on answer is given.
TEST_F(AdminAccessMatrix, WithoutASessionNoHandlerIsReached) {
  // Declared before the factory, whose lambda keeps a reference to it; locals are destroyed in
  // reverse order, so the counter outlives the lambda.
  int made = 0;
  const ScopedRequestHandlerFactory counting(RequestHandlerKind::kAdmin,
                                             [&made](CServerContext& context, const CServerRequest& request, uint32_t) {
                                               // Counts and then builds the real handler, so a
                                               // request that got through would both raise the
                                               // counter and change the settings checked at the
                                               // end.
                                               ++made;
                                               return std::make_unique<CAdminHandler>(context, request);
                                             });
  const std::string before = StoreAndRights();
  // A request that would be visible if it ran: it asks for a maxInterval of 120 where 3600 is
  // stored.
  const CString text = u"=user~forged@request~ZPM_SETTING.MODIFY@maxInterval~120@encoding~utf16@";
  int kind = 0;
  int length = 0;
  CString type;
  std::unique_ptr<BYTE[]> buffer;
  const int status = ServeLocalRequest(m_server->Get(), text, kLocalHost, kind, type, length, buffer);
  EXPECT_LT(status, 0);
  EXPECT_FALSE(buffer);
  // Taken only after ServeLocalRequest has returned; the log-on answer and the rights database are
  // then used directly under it.
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request;
  // Parsing the same text must give the same negative status, since that status is what
  // CreateLogonResponse is handed next.
  EXPECT_EQ(request.ParseRequest(text, kLocalHost), status);
  const std::unique_ptr<CServerResponse> logon = CreateLogonResponse(m_server->Get(), request, status);
  logon->Process();
  EXPECT_TRUE(logon->GetBodyText().view().starts_with(u"<message type='timeout'>")) << logon->GetBodyText();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(StoreAndRights(), before);
  EXPECT_EQ(CRightsDatabase::GetInstance()->GetMaxInterval(), 3600);
}

}  // namespace
