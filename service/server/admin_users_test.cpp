/*
 * Sends USER requests through the fixture's Run and compares the complete answer texts, so both
 * the wording and the order of the checks are pinned. User adds the verb prefix and Add supplies a
 * valid new account in which a test replaces single values. Beyond the answer, the tests look at
 * rights.xml on disk, the records in memory, log-ins and the Account log. Many of them hold the
 * store lock for their whole body, because they read records between requests.
 */
#include "service/server/admin_users.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error_text.h"
#include "common/number_text.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/library/book_store.h"
#include "service/server/admin_request_fixture.h"

namespace {

using orvi::test::AdminAnswer;
using orvi::test::IsWellFormedXml;
using orvi::test::kBadStartTime;
using orvi::test::kCallerAddress;

// Repeated here because the constants of admin_users.cpp sit in an unnamed namespace; a changed
// wording has to be changed in both places.
constexpr char16_t kAdded[] = u"<message type='success'>添加賬號成功！</message>";
constexpr char16_t kModified[] = u"<message type='success'>修改賬號成功！</message>";
constexpr char16_t kModifyFailed[] = u"<message type='error'>修改賬號不成功！</message>";
constexpr char16_t kNotFound[] = u"<message type='error'>找不到賬號！</message>";
constexpr char16_t kNotFoundToModify[] = u"<message type='error'>無法修改密码，不存在指定的用户！</message>";
constexpr char16_t kPasswordSet[] = u"<message type='success'>修改密码成功！</message>";
constexpr char16_t kDeleted[] = u"<message type='success'>删除帳號成功！</message>";
constexpr char16_t kBadCopyTimeLimit[] = u"<message type='error'>复制次数不在范围内！</message>";

class AdminUsersTest : public orvi::test::AdminRequestTest {
 protected:
  // The request carries a session if the test opened one for the caller with Open; otherwise the
  // session number is -1 and no log line is written.
  AdminAnswer User(int caller, const CString& sub, const std::vector<CRequestParam>& params) {
    return Run(AnswerUserRequest, caller, u"ZPM_USER." + sub, params);
  }
  // ADD by the caller with valid values, those of extra replacing them.
  AdminAnswer Add(int caller, const std::vector<CRequestParam>& extra) {
    // Names and the password are sent as letter-hex because the handler reads them decoded; the
    // other values are read as they are.
    std::vector<CRequestParam> params{{u"user_name", Hex(u"Newcomer")},
                                      {u"password", Hex(u"pw")},
                                      {u"group", u"201"},
                                      {u"client_id", u"1"},
                                      {u"user_number", u"1"},
                                      {u"copyLimit", u"5"},
                                      {u"copyTimeLimit", u"7"},
                                      {u"startTime", u"2010-01-01"},
                                      {u"endTime", u"2030-01-01"},
                                      {u"classify", u"k"},
                                      {u"memo", u"m"}};
    // The extra pairs go last because a later pair replaces an earlier one: an extra copyLimit of
    // -1 overrides the 5 above.
    params.insert(params.end(), extra.begin(), extra.end());
    return User(caller, u"ADD", params);
  }
  // A result above 0 counts as a log-in. The 201 is the group of Reader and of an account made by
  // Add without a group of its own, so use this helper for such accounts.
  bool CanLogIn(const CString& name, const CString& password) {
    CScopedLock hold(&CBookStore::GetLock());
    return m_rights->Authenticate(name, password, kCallerAddress, 201) > 0;
  }
};

// The cases follow the order of the checks in CUserChange::Add. Two of them also carry copyLimit
// -1, a later error, to show that the earlier check decides the answer.
TEST_F(AdminUsersTest, AddChecksInOrderAndStoresAHashedPassword) {
  CScopedLock hold(&CBookStore::GetLock());
  // Each case starts from a freshly loaded database, so Newcomer is free again every time. The
  // last case sits on the accepted edges: 2000 for copyTimeLimit, 0 for copyLimit, and an end date
  // equal to the start.
  ExpectChecks({{"a blank before everything",
                 {{u"user_name", Hex(u"New comer")}, {u"copyLimit", u"-1"}},
                 u"<message type='error'>賬號中不能含有空格！</message>"},
                {"empty", {{u"user_name", u""}}, u"<message type='error'>賬號不能為空！</message>"},
                {"a name differing only in case",
                 {{u"user_name", Hex(u"READER")}, {u"copyLimit", u"-1"}},
                 u"<message type='error'>已有同名賬號，請修改賬號名！</message>"},
                {"a name with a question mark",
                 {{u"user_name", Hex(u"Who?")}},
                 u"<message type='error'>賬號不能含有如下字符:&lt;&gt;'\" &amp; ? *</message>"},
                {"the actual name",
                 {{u"actual_name", Hex(u"O'Neil")}},
                 u"<message type='error'>姓名不能含有如下字符:&lt;&gt;'\" &amp; ? *</message>"},
                {"copyLimit -1", {{u"copyLimit", u"-1"}}, u"<message type='error'>复制字数不能为负数！</message>"},
                {"copyTimeLimit -1", {{u"copyTimeLimit", u"-1"}}, kBadCopyTimeLimit},
                {"copyTimeLimit 2001", {{u"copyTimeLimit", u"2001"}}, kBadCopyTimeLimit},
                {"the validity period", {{u"startTime", u"2020-1"}}, kBadStartTime},
                {"the end before the start",
                 {{u"endTime", u"2009-12-31"}},
                 u"<message type='error'>結束使用日期必須晚於開始使用日期！</message>"},
                {"what the rights database refuses",
                 {{u"user_number", u"2"}},
                 u"<message type='error'>" + GetErrorText(status::kBadUserCount) + u"</message>"},
                {"copyTimeLimit 2000, copyLimit 0 and equal dates",
                 {{u"copyTimeLimit", u"2000"}, {u"copyLimit", u"0"}, {u"endTime", u"2010-01-01"}},
                 kAdded}},
               kAdded, [&](const std::vector<CRequestParam>& params) { return Add(kRoot, params); });

  // A password with apostrophes and a quote is stored as a hash and logs in.
  ASSERT_EQ(Add(kRoot, {{u"user_name", Hex(u"Quoted")}, {u"password", Hex(u"it's \"x\"")}}).text, kAdded);
  // Looked up after ExpectChecks on purpose: it reloads the database, and a record pointer taken
  // earlier would belong to a released one.
  const CUserRecord* added = m_rights->FindUserById(m_rights->FindUserIdByName(u"Quoted"));
  ASSERT_NE(added, nullptr);
  // This prefix opens the standard text form of an Argon2id hash.
  EXPECT_TRUE(added->m_password.StartsWith(u"$argon2id$"));
  EXPECT_EQ(RightsOnDisk().find("it's"), std::string::npos);
  EXPECT_EQ(added->m_clientId, 1);
  // The 5 is the default copyLimit in Add.
  EXPECT_EQ(added->m_copyLimit, 5);
  EXPECT_TRUE(CanLogIn(u"Quoted", u"it's \"x\""));
}

TEST_F(AdminUsersTest, ClientAdministratorsAddOnlyToTheirClientAndGrantNoSystemAdministrator) {
  const std::string before = RightsOnDisk();
  EXPECT_EQ(Add(kReader, {}).text, kAdminRefusalMessage);
  // The empty name would be an error of its own; the refusal shows that permission is settled
  // before the name is read.
  EXPECT_EQ(Add(kStray, {{u"user_name", u""}}).text, kAdminRefusalMessage);
  EXPECT_EQ(Add(kBoss, {{u"client_id", u"2"}}).text, kAdminRefusalMessage);
  EXPECT_EQ(Add(kBoss, {{u"group", u"203"}}).text, kAdminRefusalMessage);
  EXPECT_EQ(RightsOnDisk(), before);
  // A client administrator may grant its own group, 202, inside its own client; the refusals above
  // cover another client and group 203.
  EXPECT_EQ(Add(kBoss, {{u"group", u"202"}}).text, kAdded);
  // Needs another name because the line before has just taken Newcomer. A system administrator may
  // grant 203 and add to a client other than its own.
  EXPECT_EQ(Add(kRoot, {{u"user_name", Hex(u"Chief")}, {u"group", u"203"}, {u"client_id", u"2"}}).text, kAdded);
}

// Who may change which account, for every changing sub-verb: refusals first, whatever else
// the request holds, and nothing written.
TEST_F(AdminUsersTest, ChangesNeedAnAdministratorWhoMayManageTheAccount) {
  struct Caller {
    int id;
    std::vector<int> refusedTargets;
  };
  // The 99 is an unknown id: a reader is refused for it just as for an existing account. Stray is
  // refused even for itself, since owning an account gives no right to change it, apart from its
  // password.
  const std::vector<Caller> callers{{kReader, {kReader, kBoss, kReader2, 99}},
                                    {kStray, {kStray, kReader}},
                                    {kBoss, {kRoot, kReader2, kOtherBoss}},
                                    {kOtherBoss, {kReader, kRoot}}};
  // The values for MODIFY, MODIFY_NAME and MODIFY_TIME are invalid on purpose. A check running
  // ahead of the permission test would answer with its own message and fail the comparison.
  const std::vector<std::pair<CString, std::vector<CRequestParam>>> verbs{{u"MODIFY", {{u"copyLimit", u"-1"}}},
                                                                          {u"DELETE", {}},
                                                                          {u"MODIFY_NAME", {{u"name", u""}}},
                                                                          {u"MODIFY_TIME", {{u"startTime", u"x"}}},
                                                                          {u"PASSWORD", {{u"password", Hex(u"p")}}}};
  const std::string before = RightsOnDisk();
  for (const Caller& caller : callers) {
    for (int target : caller.refusedTargets) {
      for (const auto& [verb, params] : verbs) {
        // Setting one's own password is allowed, so the pairs of Reader with itself and Stray with
        // itself are left out for this verb.
        if (verb == u"PASSWORD" && target == caller.id) continue;
        SCOPED_TRACE(verb.ToUtf8() + " by " + std::to_string(caller.id) + " of " + std::to_string(target));
        std::vector<CRequestParam> request = params;
        request.push_back({u"user_id", IntToText(target)});
        EXPECT_EQ(User(caller.id, verb, request).text, kAdminRefusalMessage);
      }
    }
  }
  EXPECT_EQ(RightsOnDisk(), before);
  EXPECT_EQ(AccountLog(), u"");
}

TEST_F(AdminUsersTest, ModifyChecksAndSetsTheAttributes) {
  CScopedLock hold(&CBookStore::GetLock());
  // The unknown account comes with copyLimit -1, which shows that MODIFY tests existence before
  // the limits. The user_number of 3 passes the handler's checks and is turned down by the rights
  // database.
  ExpectChecks({{"an unknown account", {{u"user_id", u"99"}, {u"copyLimit", u"-1"}}, kNotFoundToModify},
                {"user_id 0", {{u"user_id", u"0"}}, kNotFoundToModify},
                {"copyTimeLimit 2001", {{u"user_id", u"11"}, {u"copyTimeLimit", u"2001"}}, kBadCopyTimeLimit},
                {"what the rights database refuses", {{u"user_id", u"11"}, {u"user_number", u"3"}}, kModifyFailed}},
               kModified, [&](std::vector<CRequestParam> params) {
                 // Defaults go in front so that a case's own value, coming later, replaces them.
                 // The user_number is needed for the limit cases to differ from a valid request in
                 // one value.
                 params.insert(params.begin(), {{u"user_number", u"1"}, {u"copyLimit", u"1"}});
                 return User(kBoss, u"MODIFY", params);
               });
  // None of the cases above succeeds, so this is the accepted request, with copyTimeLimit at its
  // upper bound.
  EXPECT_EQ(User(kBoss, u"MODIFY",
                 {{u"user_id", u"11"},
                  {u"user_number", u"1"},
                  {u"copyLimit", u"30"},
                  {u"copyTimeLimit", u"2000"},
                  {u"classify", u"c"},
                  {u"memo", u"note"}})
                .text,
            kModified);
  // Fetched after the change, so the values read are those the request left in the database.
  const CUserRecord* reader = m_rights->FindUserById(kReader);
  EXPECT_EQ(reader->m_copyLimit, 30);
  EXPECT_EQ(reader->m_copyTimeLimit, 2000);
  EXPECT_EQ(reader->m_memo, u"note");
}

TEST_F(AdminUsersTest, DeleteRefusesSelfBeforeTheLastAdministratorRule) {
  CScopedLock hold(&CBookStore::GetLock());
  // Account 13 is the caller and also the single administrator of client 2, so both rules apply;
  // the answer shows which one is tested first.
  EXPECT_EQ(User(kOtherBoss, u"DELETE", {{u"user_id", u"13"}}).text, u"<message type='error'>不能刪除自己！</message>");
  // The same target with another caller: the self rule no longer applies and the administrator
  // count of 1 decides.
  EXPECT_EQ(User(kRoot, u"DELETE", {{u"user_id", u"13"}}).text,
            u"<message type='error'>該帳號是管理員帳號，其所在客戶只有這一個管理員，不能刪除！</message>");
  EXPECT_EQ(User(kRoot, u"DELETE", {{u"user_id", u"99"}}).text,
            u"<message type='error'>無法刪除用户，不存在指定的用户！</message>");

  // With a second administrator the first can go, and then the second is the last.
  ASSERT_EQ(Add(kRoot, {{u"user_name", Hex(u"Deputy")}, {u"group", u"202"}, {u"client_id", u"2"}}).text, kAdded);
  // The database assigns the id, so the test finds it by name.
  const int deputy = m_rights->FindUserIdByName(u"Deputy");
  // Deputy has raised the count for client 2 from 1 to 2, so account 13 may go. That brings the
  // count back to 1 and protects Deputy in the next request.
  EXPECT_EQ(User(kRoot, u"DELETE", {{u"user_id", u"13"}}).text, kDeleted);
  EXPECT_EQ(m_rights->FindUserById(kOtherBoss), nullptr);
  EXPECT_EQ(User(kRoot, u"DELETE", {{u"user_id", IntToText(deputy)}}).text,
            u"<message type='error'>該帳號是管理員帳號，其所在客戶只有這一個管理員，不能刪除！</message>");
  // Reader is no administrator, so the count is not consulted and a client administrator is
  // enough.
  EXPECT_EQ(User(kBoss, u"DELETE", {{u"user_id", u"11"}}).text, kDeleted);
}

TEST_F(AdminUsersTest, PasswordOfOneselfOrOfAManagedAccountIsStoredAsAHash) {
  CScopedLock hold(&CBookStore::GetLock());
  // Reader has no administrator rights and passes as the owner of the account. The apostrophe
  // checks that such a character survives decoding, hashing and log-in.
  EXPECT_EQ(User(kReader, u"PASSWORD", {{u"user_id", u"11"}, {u"password", Hex(u"o'reilly")}}).text, kPasswordSet);
  EXPECT_TRUE(CanLogIn(u"Reader", u"o'reilly"));
  EXPECT_TRUE(m_rights->FindUserById(kReader)->m_password.StartsWith(u"$argon2id$"));
  // The other way in: Boss is not the owner but administers the client of Reader.
  EXPECT_EQ(User(kBoss, u"PASSWORD", {{u"user_id", u"11"}, {u"password", Hex(u"new")}}).text, kPasswordSet);
  EXPECT_TRUE(CanLogIn(u"Reader", u"new"));
  // Root may manage accounts, so the unknown id gets as far as the not-found message.
  EXPECT_EQ(User(kRoot, u"PASSWORD", {{u"user_id", u"99"}}).text, kNotFoundToModify);
}

TEST_F(AdminUsersTest, ModifyNameTrimsChecksAndKeepsTheLogIn) {
  CScopedLock hold(&CBookStore::GetLock());
  // The first two cases are stopped by the handler's own checks. The last two pass them and are
  // refused by RenameUser, hence the general failure message: "boss" collides with Boss when case
  // is ignored, and "Re ader" has an inner blank.
  ExpectChecks({{"only blanks and ideographic spaces",
                 {{u"name", Hex(u" \u3000 \t")}},
                 u"<message type='error'>账号不能为空</message>"},
                {"a name with an ampersand",
                 {{u"name", Hex(u"A&B")}},
                 u"<message type='error'>账号不能含有如下字符:&lt;&gt;'\" &amp; ? *</message>"},
                {"an unknown account", {{u"user_id", u"99"}}, kNotFound},
                {"another account's name in another case", {{u"name", Hex(u"boss")}}, kModifyFailed},
                {"an inner blank", {{u"name", Hex(u"Re ader")}}, kModifyFailed}},
               kModified, [&](std::vector<CRequestParam> params) {
                 // Defaults for a valid rename of account 11; a case replaces the id or the name.
                 params.insert(params.begin(), {{u"user_id", u"11"}, {u"name", Hex(u"Lector")}});
                 return User(kRoot, u"MODIFY_NAME", params);
               });
  // Set before the rename, so that the log-in below shows the password still works under the new
  // name.
  ASSERT_EQ(User(kReader, u"PASSWORD", {{u"user_id", u"11"}, {u"password", Hex(u"pw")}}).text, kPasswordSet);
  // The ideographic space in front and the blank behind must both be trimmed, leaving Lector.
  EXPECT_EQ(User(kBoss, u"MODIFY_NAME", {{u"user_id", u"11"}, {u"name", Hex(u"\u3000Lector ")}}).text, kModified);
  EXPECT_EQ(m_rights->FindUserById(kReader)->m_name, u"Lector");
  // Log-in ignores the case of the name; the old name must no longer work.
  EXPECT_TRUE(CanLogIn(u"lector", u"pw"));
  EXPECT_FALSE(CanLogIn(u"Reader", u"pw"));
}

TEST_F(AdminUsersTest, ModifyTimeChecksThePeriodThenTheAccount) {
  CScopedLock hold(&CBookStore::GetLock());
  // Unknown account and malformed end date together: the date message shows that the period is
  // checked first. The next request repairs the date and reaches the not-found answer.
  EXPECT_EQ(User(kRoot, u"MODIFY_TIME", {{u"user_id", u"99"}, {u"startTime", u"2020-01-01"}, {u"endTime", u"x"}}).text,
            u"<message type='error'>結束使用日期 格式不正確，請使用(yyyy-mm-dd)！</message>");
  EXPECT_EQ(
      User(kRoot, u"MODIFY_TIME", {{u"user_id", u"99"}, {u"startTime", u"2020-01-01"}, {u"endTime", u"2020-01-01"}})
          .text,
      kNotFound);
  // Equal dates are a valid period of a single day.
  EXPECT_EQ(
      User(kBoss, u"MODIFY_TIME", {{u"user_id", u"11"}, {u"startTime", u"2020-05-05"}, {u"endTime", u"2020-05-05"}})
          .text,
      kModified);
  EXPECT_EQ(m_rights->FindUserById(kReader)->m_endTime, u"2020-05-05");
}

TEST_F(AdminUsersTest, FailedSavesAreReportedWithoutALogLine) {
  CScopedLock hold(&CBookStore::GetLock());
  // With a session open, a successful change would be logged, so the empty log at the end really
  // shows that failures write nothing.
  Open(kRoot);
  const std::string before = RightsOnDisk();
  // The file system double now fails renames starting with the first, which makes the saves of
  // rights.xml fail. The requests below are otherwise acceptable, so the failure message comes
  // from the save.
  m_fs.FailCallsFrom(orvi::test::FsCall::kRename, 1);
  const std::vector<CRequestParam> period{
      {u"user_id", u"11"}, {u"startTime", u"2020-01-01"}, {u"endTime", u"2020-02-01"}};
  // ADD turns the database's status code into its text, while the other changes see just a 0 and
  // answer with a fixed message.
  EXPECT_EQ(Add(kRoot, {}).text, u"<message type='error'>" + GetErrorText(status::kXmlDamaged) + u"</message>");
  EXPECT_EQ(User(kRoot, u"MODIFY", {{u"user_id", u"11"}, {u"user_number", u"1"}}).text, kModifyFailed);
  // DELETE has one message for a 0 from DeleteUser, so a failed save is reported with the text
  // about an account in use.
  EXPECT_EQ(User(kRoot, u"DELETE", {{u"user_id", u"11"}}).text,
            u"<message type='error'>无法删除帳號，该帳號正在使用该系统！</message>");
  EXPECT_EQ(User(kRoot, u"PASSWORD", {{u"user_id", u"11"}}).text, u"<message type='error'>修改密码不成功！</message>");
  EXPECT_EQ(User(kRoot, u"MODIFY_NAME", {{u"user_id", u"11"}, {u"name", Hex(u"Lector")}}).text, kModifyFailed);
  EXPECT_EQ(User(kRoot, u"MODIFY_TIME", period).text, kModifyFailed);
  EXPECT_EQ(RightsOnDisk(), before);
  EXPECT_EQ(AccountLog(), u"");
  // The record in memory must keep the old name too, or it would disagree with the file.
  EXPECT_EQ(m_rights->FindUserById(kReader)->m_name, u"Reader");
}

// Each change's line names the caller, its session's address, the action and the account
// changed (also for MODIFY and MODIFY_TIME); a caller without a session writes none.
TEST_F(AdminUsersTest, SuccessfulChangesWriteAccountLogLinesWhenTheCallerHasASession) {
  CScopedLock hold(&CBookStore::GetLock());
  // Root has no session yet: the change succeeds, but without an address there is no log line.
  EXPECT_EQ(User(kRoot, u"MODIFY", {{u"user_id", u"11"}, {u"user_number", u"1"}}).text, kModified);
  EXPECT_EQ(AccountLog(), u"");

  Open(kRoot);
  ASSERT_EQ(Add(kRoot, {}).text, kAdded);
  // Kept for the DELETE below, which needs the id.
  const int added = m_rights->FindUserIdByName(u"Newcomer");
  ASSERT_EQ(User(kRoot, u"MODIFY", {{u"user_id", u"11"}, {u"user_number", u"1"}}).text, kModified);
  ASSERT_EQ(
      User(kRoot, u"MODIFY_TIME", {{u"user_id", u"11"}, {u"startTime", u"2020-01-01"}, {u"endTime", u"2020-01-01"}})
          .text,
      kModified);
  ASSERT_EQ(User(kRoot, u"PASSWORD", {{u"user_id", u"11"}, {u"password", Hex(u"secret")}}).text, kPasswordSet);
  ASSERT_EQ(User(kRoot, u"MODIFY_NAME", {{u"user_id", u"11"}, {u"name", Hex(u"Lector")}}).text, kModified);
  ASSERT_EQ(User(kRoot, u"DELETE", {{u"user_id", IntToText(added)}}).text, kDeleted);
  // Boss is taken, so this rename fails. It comes last to show that a refused change adds no line
  // after the successful ones.
  ASSERT_EQ(User(kRoot, u"MODIFY_NAME", {{u"user_id", u"11"}, {u"name", Hex(u"Boss")}}).text, kModifyFailed);

  // The part shared by the six lines: caller, session address and the test's fixed time, separated
  // by tabs.
  const CString line = u"Root\t10.0.0.5\t2011-03-31 12:00:00\t";
  // The lines appear in the order of the requests. MODIFY and MODIFY_TIME give the same action
  // text, and the rename is listed under Reader, the name before the change.
  EXPECT_EQ(AccountLog(), line + u"添加账号\tNewcomer\r\n" + line + u"修改账号属性\tReader\r\n" + line +
                              u"修改账号属性\tReader\r\n" + line + u"修改密码\tReader\r\n" + line +
                              u"修改账号名称\tReader\r\n" + line + u"删除账号\tNewcomer\r\n");
  // The new password must not reach the log.
  EXPECT_EQ(AccountLog().Find(u"secret"), -1);
}

TEST_F(AdminUsersTest, GetShowsTheClientAndTheAccountToWhoeverMayReadIt) {
  CScopedLock hold(&CBookStore::GetLock());
  // Taken from the record's own serializer, so the test checks how the document is put together
  // and not the format of the client element.
  const CString alpha = m_rights->FindClientById(1)->ToXml(0);
  // Three grounds for reading account 11: being it, administering its client, and being a system
  // administrator.
  for (int caller : {kReader, kBoss, kRoot}) {
    SCOPED_TRACE(caller);
    const AdminAnswer answer = User(caller, u"GET", {{u"user_id", u"11"}});
    EXPECT_EQ(answer.type, u"text/xml");
    EXPECT_EQ(answer.text,
              u"<users >" + answer.resultXml + alpha + m_rights->FindUserById(kReader)->ToXml(u"Alpha") + u"</users>");
  }
  // An administrator who asks for an unknown id gets a document with just the result element; the
  // reader asking for 99 further down is refused.
  const AdminAnswer unknown = User(kBoss, u"GET", {{u"user_id", u"99"}});
  EXPECT_EQ(unknown.text, u"<users >" + unknown.resultXml + u"</users>");
  // Account 16 refers to client 9, which has no record: the document leaves out the client element
  // and the account shows an empty client name.
  const AdminAnswer stray = User(kStray, u"GET", {{u"user_id", u"16"}});
  EXPECT_EQ(stray.text, u"<users >" + stray.resultXml + m_rights->FindUserById(kStray)->ToXml(u"") + u"</users>");
  EXPECT_NE(stray.text.Find(u"client=''"), -1);

  // The refused pairs are a reader with a fellow account and with an unknown id, and a client
  // administrator with another client's account and with a system administrator in its own client.
  for (const auto& [caller, target] :
       std::vector<std::pair<int, int>>{{kReader, kBoss}, {kReader, 99}, {kBoss, kReader2}, {kBoss, kRoot}}) {
    EXPECT_EQ(User(caller, u"GET", {{u"user_id", IntToText(target)}}).text, kAdminRefusalMessage);
  }
}

TEST_F(AdminUsersTest, GetListShowsOnlyTheAccountsTheCallerMayRead) {
  CScopedLock hold(&CBookStore::GetLock());
  // Reduces a GET_LIST answer to the account names in document order, each followed by a blank, so
  // a missing, extra or misplaced account shows up in the comparison.
  const auto list = [&](int caller, int client) {
    const AdminAnswer answer = User(caller, u"GET_LIST", {{u"client_id", IntToText(client)}});
    CString names;
    // Searching on from at + 1 skips the match just handled; a result of -1 ends the loop.
    for (int at = answer.text.Find(u"<user name='"); at >= 0; at = answer.text.Find(u"<user name='", at + 1)) {
      // The searched text is 12 characters long, so this is the first character of the name, which
      // runs to the next apostrophe.
      const int start = at + 12;
      names += answer.text.Mid(start, answer.text.Find(u'\'', start) - start) + u" ";
    }
    return names;
  };
  EXPECT_EQ(list(kRoot, 1), u"Reader Boss Root ");
  EXPECT_EQ(list(kRoot, 2), u"Other Reader2 ");
  // Root belongs to client 1 as well but is hidden from Boss, and Reader sees nobody but itself:
  // being allowed to read the client does not open all its accounts.
  EXPECT_EQ(list(kBoss, 1), u"Reader Boss ");
  EXPECT_EQ(list(kReader, 1), u"Reader ");

  const AdminAnswer all = User(kRoot, u"GET_LIST", {{u"client_id", u"2"}});
  EXPECT_EQ(all.text, u"<users>" + all.resultXml + m_rights->UsersXmlOfClient(2) + u"</users>");
  // An unknown client gives Root a list without accounts, while Boss is refused for the same id
  // below.
  const AdminAnswer unknown = User(kRoot, u"GET_LIST", {{u"client_id", u"9"}});
  EXPECT_EQ(unknown.text, u"<users>" + unknown.resultXml + u"</users>");
  for (const auto& [caller, client] : std::vector<std::pair<int, int>>{{kReader, 2}, {kBoss, 2}, {kBoss, 9}}) {
    EXPECT_EQ(User(caller, u"GET_LIST", {{u"client_id", IntToText(client)}}).text, kAdminRefusalMessage);
  }
  // SAVE has no case in AnswerUserRequest, so the response is left without a body.
  EXPECT_FALSE(User(kRoot, u"SAVE", {}).hasBody);
}

TEST_F(AdminUsersTest, HostileValuesStayWellFormed) {
  CScopedLock hold(&CBookStore::GetLock());
  // The memo holds quotes, markup characters and a control character that XML 1.0 does not allow;
  // the classify value would close the root element early if it were written unescaped.
  ASSERT_EQ(Add(kRoot, {{u"memo", u"a'\"<&>\x02"}, {u"classify", u"</users>"}}).text, kAdded);
  const CString id = IntToText(m_rights->FindUserIdByName(u"Newcomer"));
  // Markup in a parameter that GET does not use must not break the document either.
  EXPECT_TRUE(IsWellFormedXml(User(kRoot, u"GET", {{u"user_id", id}, {u"note", u"'<&"}}).text));
  EXPECT_TRUE(IsWellFormedXml(User(kRoot, u"GET_LIST", {{u"client_id", u"1"}}).text));
}

}  // namespace
