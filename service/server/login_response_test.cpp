/*
 * Drives CreateLoginResponse with real request texts against a rights database loaded from XML,
 * first directly and at the end through the local server. Each answer is checked together with
 * what the log-in leaves behind: open sessions, the rights file, the access logs and the token's
 * validity. The numbers depend on the loaded text: its SessionID of 100 makes the first session
 * 101. The clock stands still unless a test advances it.
 */
#include "service/server/login_response.h"

#include <gtest/gtest.h>

#include <string>

#include "common/error_text.h"
#include "common/letter_hex.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/byte_order.h"
#include "service/library/book_store.h"
#include "service/server/account_password.h"
#include "service/server/local_server.h"
#include "service/server/request_handlers.h"
#include "service/server/rights_database.h"
#include "service/server/rights_request_services.h"
#include "service/server/server_reply.h"
#include "service/server/server_test_fixture.h"
#include "service/server/session_token.h"

namespace {

using orvi::test::ConnectedRightsTest;

constexpr uint32_t kLocal = (127u << 24) | 1;
constexpr uint32_t kElsewhere = (127u << 24) | 2;
constexpr char16_t kSuccess[] = u"<message type='success' user_id='%s' id='%d' session_id='%d'>成功登錄！</message>";

// Every password is "secret"; client 4 admits IP clients from 127.0.0.1 only.
constexpr char16_t kLoginRights[] =
    uR"(<rights SessionID="100" maxID="40" maxInterval="60">
<clients>
<client id="1" name="Open" access="2" maxUser="5"/>
<client id="4" name="Local" access="4" maxUser="5"><ip sub="" start="127.0.0.1" end="127.0.0.1"/></client>
</clients>
<users>
<user id="11" client="1" name="Li" group="201" user_number="1" password="{Li}"/>
<user id="12" client="1" name="Boss" group="202" user_number="1"/>
<user id="13" client="1" name="Root" group="203" user_number="1"/>
<user id="14" client="1" name="Solo" group="205" user_number="1"/>
<user id="15" client="1" name="Crowd" group="204" user_number="2"/>
</users>
</rights>)";

// What a test needs of a response, copied out so that it can be compared after the response is
// destroyed and the lock released.
struct LoginAnswer {
  int status;
  CString body;
  int userId;
  int session;
};

class LoginRequest : public ConnectedRightsTest {
 protected:
  // Loads the rights with Li's password stored as liPassword and the others' hashed.
  CRightsDatabase& Load(const CString& liPassword = CString()) {
    // Most tests already hold the store lock when they call this, so the same thread takes it
    // twice; the lock has to allow that.
    CScopedLock hold(&CBookStore::GetLock());
    std::u16string text(kLoginRights);
    const CString li = liPassword.IsEmpty() ? HashAccountPassword(u"secret") : liPassword;
    // The mark "{Li}" is four units long and must be replaced before loading, so that the password
    // is read from the XML like a stored one.
    text.replace(text.find(u"{Li}"), 4, li.view());
    CRightsDatabase& database = LoadRights(text);
    // One hash serves the other accounts, since an Argon2id hash is costly by design.
    const CString hash = HashAccountPassword(u"secret");
    for (CUserRecord& user : database.GetAccounts()) {
      // Li (id 11) keeps the form given in the XML; hashing it here would undo the stale password
      // a test asked for.
      if (user.m_id != 11) user.m_password = hash;
    }
    return database;
  }

  // Builds "name~value@" pairs. Name and password go in as letter-hex, as CreateLoginResponse
  // decodes them, and session_id is left out when it is 0.
  static CString RequestText(const CString& name, const CString& password, int group, int sessionId) {
    CString text =
        FormatText(u"request~ZPM_LOGIN@user~%s@expr~%s@productName~OrviWendmark-1.0@group~%d@version~1006028@",
                   EncodeLetterHex(name), EncodeLetterHex(password), group);
    if (sessionId != 0) text += FormatText(u"session_id~%d@", sessionId);
    return text + u"encoding~utf16@";
  }

  LoginAnswer Login(const CString& name, const CString& password, int group, int sessionId = 0,
                    uint32_t address = kLocal) {
    CServerRequest request;
    EXPECT_EQ(request.ParseRequest(RequestText(name, password, group, sessionId), address), 0);
    CServerContext& context = m_server->Get();
    // CreateLoginResponse asserts that this lock is held, and the response is still processed and
    // read under it.
    CScopedLock hold(&context.StoreLock());
    std::unique_ptr<CServerResponse> response = CreateLoginResponse(context, request, address);
    // The account and session are read from the response's own request: they are set on a copy, so
    // the request parsed above does not show them.
    return {response->Process(), response->GetBodyText(), response->GetRequest().GetUserId(),
            response->GetRequest().GetSessionNumber()};
  }

  static CString ErrorMessage(int status) {
    // The status text goes in unescaped while the server escapes it, so the two agree only for
    // texts with nothing to escape.
    return FormatText(u"<message type='error' id='%d'>%s</message>", status, GetErrorText(status));
  }

  int OpenSessionCount() {
    CScopedLock hold(&CBookStore::GetLock());
    int count = 0;
    for (const CUserRecord& user : CRightsDatabase::GetInstance()->GetAccounts()) {
      count += static_cast<int>(user.m_sessions.size());
    }
    return count;
  }

  // Lets ParseRequest check the tokens of later requests against the rights. The scope is declared
  // second and so destroyed first, before the services it refers to.
  CRightsRequestServices m_services{m_server->Get()};
  ScopedRequestServices m_scope{m_services};
};

TEST_F(LoginRequest, AnswersByAccountGroupAndGroupAsked) {
  CScopedLock hold(&CBookStore::GetLock());
  // Each row is one log-in from 127.0.0.1. In the second row the name is typed "li": it finds
  // account 11, but the token carries the name as typed.
  const struct {
    const char16_t* name;
    const char16_t* password;
    int group;
    int status;  // 0: the log-in succeeds with id
    int id;
  } cases[] = {
      {u"Li", u"secret", 201, 0, 11},
      {u"li", u"secret", 201, 0, 11},
      {u"Li", u"wrong", 201, status::kWrongPassword, 0},
      {u"Nobody", u"secret", 201, status::kUserNotFound, 0},
      {u"Boss", u"secret", 202, 0, 12},
      {u"Boss", u"secret", 203, status::kNoRight, 0},  // 203 needs an account of group 203
      {u"Root", u"secret", 203, 0, 13},
      {u"Root", u"secret", 202, status::kNoRight, 0},  // passes the group check; the session opens only for 203
      {u"Root", u"secret", 201, status::kNoRight, 0},
      {u"Li", u"secret", 202, status::kNoRight, 0},
      {u"Li", u"secret", 203, status::kNoRight, 0},
      {u"Li", u"secret", 204, status::kNoRight, 0},
      {u"Li", u"secret", 0, status::kNoRight, 0},
      {u"Solo", u"secret", 205, status::kNoRight, 0},  // group 205 can never log in
      {u"Solo", u"secret", 201, status::kNoRight, 0},
      {u"Crowd", u"secret", 204, 0, 15},
      {kSharedAccountName, u"", 201, 0, 16777217},
      {kSharedAccountName, u"any", 204, 0, 16777217},
      {kSharedAccountName, u"", 202, status::kNoRight, 0},
      {kSharedAccountName, u"", 203, status::kNoRight, 0},
  };
  for (const auto& c : cases) {
    // A fresh load for each row puts the session numbering back to 100 and clears the open
    // sessions, so every success expects session 101.
    CRightsDatabase::Release();
    Load();
    // Both files are read before the log-in, to show afterwards exactly what it changed.
    const std::string file = RightsOnDisk();
    const std::string denied = LogFile("AccessDenied-2011-03.log");
    const LoginAnswer answer = Login(c.name, c.password, c.group);
    const std::string what = CString(c.name).ToUtf8() + " for " + std::to_string(c.group);
    EXPECT_EQ(answer.status, c.status) << what;
    if (c.status == 0) {
      // The expected token is made here from the same name, id, session and address; this works
      // because equal inputs give an equal token.
      const CString token = MakeSessionToken(c.name, c.id, 101, kLocal);
      EXPECT_EQ(answer.body, FormatText(kSuccess, token, c.id, 101)) << what;
      EXPECT_EQ(answer.userId, c.id);
      EXPECT_EQ(answer.session, 101);
      int session = 0;
      // The token must also lead back to the account, not merely look right.
      EXPECT_EQ(ValidateSession(*CRightsDatabase::GetInstance(), token, kLocal, session), c.id) << what;
      EXPECT_EQ(LogFile("AccessDenied-2011-03.log"), denied) << what;
    } else {
      EXPECT_EQ(answer.body, ErrorMessage(c.status)) << what;
      EXPECT_EQ(OpenSessionCount(), 0) << what;
      EXPECT_EQ(RightsOnDisk(), file) << what;
      // The denied log grows from row to row, so the old text plus exactly one line is expected:
      // name as typed, address and time, split by tabs.
      EXPECT_EQ(LogFile("AccessDenied-2011-03.log"),
                denied + CString(c.name).ToUtf8() + "\t127.0.0.1\t2011-03-31 12:00:00\r\n")
          << what;
    }
  }
}

TEST_F(LoginRequest, LoggingInAgainGivesUpTheNamedSession) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  const LoginAnswer first = Login(u"Li", u"secret", 201);
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.session, 101);
  const CString firstToken = MakeSessionToken(u"Li", 11, 101, kLocal);

  // The session limit is 1: a second log-in passes the check but opens nothing.
  EXPECT_EQ(Login(u"Li", u"secret", 201).status, status::kSystemUserLimit);
  // Refusals before the opening keep the named session.
  EXPECT_EQ(Login(u"Li", u"wrong", 201, 101).status, status::kWrongPassword);
  // The password is right, but the group check turns the id into a status, so the step that gives
  // up session 101 is skipped.
  EXPECT_EQ(Login(u"Li", u"secret", 203, 101).status, status::kNoRight);
  // Boss passes both checks and does reach DropSession, but with his own id 12, under which there
  // is no session 101. Li's session therefore still fills the only place.
  EXPECT_EQ(Login(u"Boss", u"secret", 202, 101).status, status::kSystemUserLimit)
      << "another account's session is never given up";
  int session = 0;
  EXPECT_EQ(ValidateSession(database, firstToken, kLocal, session), 11);

  // Giving up 101 frees the one place before the opening. The new number is 102, so the refused
  // attempts in between used up none.
  const LoginAnswer again = Login(u"Li", u"secret", 201, 101);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.session, 102);
  EXPECT_EQ(database.FindSession(11, 101), nullptr);
  // The old token is still well formed, but its session is gone, which is reported as timed out.
  EXPECT_EQ(ValidateSession(database, firstToken, kLocal, session), status::kSessionTimedOut);
  EXPECT_EQ(LogFile("Access-2011-03.log"), "") << "a given-up session writes no Access line";
}

TEST_F(LoginRequest, AStalePasswordIsHashedOnlyAfterASuccessfulLogIn) {
  CScopedLock hold(&CBookStore::GetLock());
  // Li's password is stored in the older transformed form, which still matches but is reported as
  // stale.
  CRightsDatabase& database = Load(TransformPassword(u"secret"));
  // Crowd takes the only place, so Li's correct password is accepted and the log-in then fails at
  // the opening, the case in which nothing may be hashed.
  ASSERT_EQ(Login(u"Crowd", u"secret", 204).status, 0);
  // Read after Crowd's log-in, so that whatever that one wrote is not blamed on Li's.
  const std::string file = RightsOnDisk();
  EXPECT_EQ(Login(u"Li", u"secret", 201).status, status::kSystemUserLimit);
  EXPECT_EQ(RightsOnDisk(), file);
  EXPECT_FALSE(IsHashedPasswordForm(database.FindUserById(11)->m_password));

  // Frees the place. Crowd's session is 101, the first after the loaded 100.
  ASSERT_EQ(database.Logout(15, 101), 1);
  ASSERT_EQ(Login(u"Li", u"secret", 201).status, 0);
  const CString stored = database.FindUserById(11)->m_password;
  EXPECT_TRUE(IsHashedPasswordForm(stored));
  EXPECT_EQ(CheckAccountPassword(stored, u"secret"), PasswordCheck::kMatch);
  // The file is parsed again because the checks above see only the record in memory; the new hash
  // must have been saved too.
  const std::string bytes = RightsOnDisk();
  EXPECT_TRUE(CXmlDocument::ParseBytes(bytes.data(), bytes.size())
                  ->SelectSingleNode(u"//user[@id = '11']")
                  .GetAttribute(u"password")
                  .StartsWith(u"$argon2id$"));
}

TEST_F(LoginRequest, TheSharedAccountNeedsAnAddressOfAnIpClient) {
  CScopedLock hold(&CBookStore::GetLock());
  Load();
  const LoginAnswer answer = Login(kSharedAccountName, u"", 201, 0, kElsewhere);
  EXPECT_EQ(answer.status, status::kAddressNotAllowed);
  EXPECT_EQ(answer.body, ErrorMessage(status::kAddressNotAllowed));
  // The counter still stands at its first value: a refused address uses up no IP client id.
  EXPECT_EQ(CRightsDatabase::GetInstance()->GetIpClientCounter(), CRightsDatabase::kFirstIpClientId);
}

TEST_F(LoginRequest, LaterRequestsCarryTheSessionThroughTheRightsServices) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  const LoginAnswer login = Login(u"Li", u"secret", 201);
  ASSERT_EQ(login.status, 0);
  const CString token = MakeSessionToken(u"Li", 11, login.session, kLocal);
  // Later requests put the token where the log-in had the account name, and send no password.
  const CString ping = u"=user~" + token + u"@request~ZPM_PING@encoding~utf16@";

  // The rights allow 60 idle seconds. Three steps of 59 make 177, far beyond that, so the session
  // survives only because each parsed request renews its access time.
  for (int i = 0; i < 3; ++i) {
    m_clock.Advance(59);
    CServerRequest request;
    ASSERT_EQ(request.ParseRequest(ping, kLocal), 0) << i;
    EXPECT_EQ(request.GetUserId(), 11);
    EXPECT_EQ(request.GetSessionNumber(), login.session);
    EXPECT_EQ(request.GetUserName(), u"Li");
    EXPECT_EQ(database.FindSession(11, login.session)->m_lastAccessTime, kTestNow + 59 * (i + 1)) << "touched";
  }
  CString client;
  // Account 11 belongs to client 1, named "Open"; the unknown id 99 below finds none.
  EXPECT_TRUE(m_services.FindClientNameOfUser(11, &client));
  EXPECT_EQ(client, u"Open");
  EXPECT_FALSE(m_services.FindClientNameOfUser(99, &client));
  CServerRequest elsewhere;
  EXPECT_EQ(elsewhere.ParseRequest(ping, kElsewhere), status::kBadParameter);

  EXPECT_EQ(m_services.Logout(11, login.session), 1);
  // Unlike a session given up at log-in, a logged-out one writes a line: account, address, start,
  // end and length, here 177 seconds or 2 minutes 57.
  EXPECT_EQ(LogFile("Access-2011-03.log"), "Li\t127.0.0.1\t2011-03-31 12:00:00\t2011-03-31 12:02:57\t177\r\n");
  CServerRequest after;
  EXPECT_EQ(after.ParseRequest(ping, kLocal), status::kSessionTimedOut);
  EXPECT_EQ(m_services.Logout(99, 1), 0);
}

// The UTF-16 text of a reply buffer of the text form (the units and one zero unit).
CString ReplyText(const std::unique_ptr<BYTE[]>& buffer, int length) {
  // The length counts bytes and includes the closing zero unit: 10 bytes hold 4 units of text. A
  // shorter buffer than 2 would make the count negative.
  if (!buffer || length < 2) return {};
  return CString(orvi::LoadUtf16LE(buffer.get(), static_cast<size_t>(length / 2 - 1)));
}

TEST_F(LoginRequest, TheServerAnswersLoginAndLaterRequests) {
  Load();
  // The server finds the log-in answer through the registered factory, so this has to come before
  // the first request.
  RegisterLoginHandler();
  int kind = 0;
  CString type;
  int length = 0;
  std::unique_ptr<BYTE[]> buffer;
  ASSERT_EQ(
      ServeLocalRequest(m_server->Get(), RequestText(u"Li", u"secret", 201, 0), kLocal, kind, type, length, buffer), 0);
  EXPECT_EQ(kind, ReplyKind::kXml);
  const CString token = MakeSessionToken(u"Li", 11, 101, kLocal);
  EXPECT_EQ(ReplyText(buffer, length), FormatText(kSuccess, token, 11, 101));

  const CString ping = u"=user~" + token + u"@request~ZPM_PING@encoding~utf16@";
  ASSERT_EQ(ServeLocalRequest(m_server->Get(), ping, kLocal, kind, type, length, buffer), 0);
  EXPECT_EQ(ReplyText(buffer, length), u"<message type='success'>操作成功！</message>");

  // A refused log-in comes back as the return value alone, without its error message.
  EXPECT_EQ(
      ServeLocalRequest(m_server->Get(), RequestText(u"Li", u"wrong", 201, 0), kLocal, kind, type, length, buffer),
      status::kWrongPassword);
  // The buffer still held the ping's reply before this call, so a null pointer shows that the call
  // cleared it.
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(length, 0);

  const std::string log = m_fs.GetFile("/data/log/OrviRequest-2011-03.log").value_or("");
  ASSERT_GE(log.size(), 2u);
  // The text begins after the first two bytes and takes two bytes per unit, hence the offset and
  // the halved size.
  const CString lines(orvi::LoadUtf16LE(log.data() + 2, (log.size() - 2) / 2));
  EXPECT_NE(lines.Find(u"\tLi\tZPM_PING\t"), -1) << lines.ToUtf8();
  EXPECT_NE(lines.Find(u"@user=Li@"), -1) << lines.ToUtf8();
  // The log names the account but must not hold the password, plain or in letter-hex, nor the
  // token, which would let a reader of the log act as Li.
  EXPECT_EQ(lines.Find(u"secret"), -1);
  EXPECT_EQ(lines.Find(EncodeLetterHex(u"secret")), -1);
  EXPECT_EQ(lines.Find(token), -1);
  // An empty factory takes the registration back, so that it does not carry over into tests run
  // later in the same process.
  SetRequestHandlerFactory(RequestHandlerKind::kLogin, {});
}

}  // namespace
