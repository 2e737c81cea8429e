/*
 * Exercises the rights database's log-in check and session handling against one XML rights text, a
 * fake clock and an in-memory rights file. Each test loads that text under the book store's lock,
 * sets the server's session limit where it matters, and then drives the database through its
 * public calls. Results are compared with three things: the sessions held in memory, the SessionID
 * stored in the file, and the lines of the Access log. Many expected numbers follow from the
 * starting counter of 100 and from the order of calls, so moving a call changes the values after
 * it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include "common/error_log.h"
#include "common/ip_text.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/byte_order.h"
#include "service/library/book_store.h"
#include "service/server/account_password.h"
#include "service/server/rights_database.h"
#include "service/server/server_test_fixture.h"
#include "service/server/session_token.h"

namespace {

using orvi::test::ConnectedRightsTest;

using orvi::test::Ip;

constexpr uint32_t kInside = Ip(10, 0, 0, 2);
constexpr uint32_t kOutside = Ip(11, 0, 0, 2);
constexpr uint32_t kBlacklisted = Ip(10, 0, 0, 7);

// The clock stands at 2011-03-31 12:00:00 UTC. Client n has access kind n for n = 1..4;
// every account's password is "secret".
constexpr char16_t kSessionRights[] =
    uR"(<rights SessionID="100" maxID="40" maxInterval="60">
<clients>
<client id="1" name="Ranged" access="1" maxUser="5"><ip sub="" start="10.0.0.1" end="10.0.0.9"/></client>
<client id="2" name="Open" access="2" maxUser="5"><ip sub="" start="10.0.0.1" end="10.0.0.9"/></client>
<client id="3" name="Closed" access="3" maxUser="5"><ip sub="" start="10.0.0.1" end="10.0.0.9"/></client>
<client id="4" name="Anywhere" access="4" maxUser="5"><ip sub="" start="10.0.0.1" end="10.0.0.9"/></client>
<client id="5" name="Ended" access="4" maxUser="5" endTime="2011-03-31">
<ip sub="" start="20.0.0.1" end="20.0.0.9"/>
</client>
<client id="6" name="Later" access="2" maxUser="5" startTime="2011-03-31 12:00:01"/>
<client id="7" name="Nobody" access="4" maxUser="0"><ip sub="" start="30.0.0.1" end="30.0.0.9"/></client>
<client id="8" name="Pair" access="2" maxUser="2"/>
</clients>
<users>
<user id="11" client="1" name="Li" group="201" user_number="1"/>
<user id="12" client="2" name="Wang" group="201" user_number="1"/>
<user id="13" client="3" name="Zhao" group="201" user_number="1"/>
<user id="14" client="4" name="Sun" group="201" user_number="1"/>
<user id="15" client="2" name="Ends" group="201" user_number="1" endTime="2011-03-31"/>
<user id="16" client="2" name="Starts" group="201" user_number="1" startTime="2011-03-31 12:00:01"/>
<user id="17" client="99" name="Orphan" group="201" user_number="1"/>
<user id="18" client="5" name="EndedClient" group="201" user_number="1"/>
<user id="19" client="6" name="LaterClient" group="201" user_number="1"/>
<user id="20" client="7" name="NobodyClient" group="201" user_number="1"/>
<user id="21" client="2" name="Admin" group="203" user_number="1"/>
<user id="22" client="2" name="Manager" group="202" user_number="1"/>
<user id="23" client="8" name="PairA" group="201" user_number="1"/>
<user id="24" client="8" name="PairB" group="201" user_number="1"/>
<user id="25" client="8" name="PairC" group="201" user_number="1"/>
<user id="26" client="2" name="Public" group="204" user_number="2"/>
</users>
<blacklist><item start="10.0.0.7" end="10.0.0.7"/></blacklist>
</rights>)";

// Every session of every account: (account id, session number, last access).
using SessionList = std::vector<std::tuple<int, int, int64_t>>;

// Loads the shared rights text and offers two views of the outcome: the sessions in memory and an
// attribute of the file's bytes. Tests take both before and after a call to show that a refusal
// changed nothing.
class LoginSessions : public ConnectedRightsTest {
 protected:
  // Takes the lock although the tests already hold it, so the lock has to be re-entrant on one
  // thread. The XML carries no passwords; the hash is computed once and put into every account in
  // memory only.
  CRightsDatabase& Load() {
    CScopedLock hold(&CBookStore::GetLock());
    CRightsDatabase& database = LoadRights(kSessionRights);
    const CString hash = HashAccountPassword(u"secret");
    for (CUserRecord& user : database.GetAccounts()) user.m_password = hash;
    return database;
  }
  // Reads the account list directly rather than through FindUserById, so taking a snapshot ends no
  // idle session. The last access time is part of each entry, so an unwanted touch shows up as a
  // difference.
  static SessionList Sessions(CRightsDatabase& database) {
    CScopedLock hold(&CBookStore::GetLock());
    SessionList list;
    for (const CUserRecord& user : database.GetAccounts()) {
      for (const CSessionRecord& session : user.m_sessions) {
        list.emplace_back(user.m_id, session.m_sessionNumber, session.m_lastAccessTime);
      }
    }
    return list;
  }
  // Skips the two-byte byte-order mark and reads the rest as UTF-16LE. In <rights SessionID="100"
  // the key is found at 8, the value starts at 19 and the closing quote is at 22, which gives
  // "100". The first match in the text wins, so a name that ends another attribute's name, such as
  // ID, would find the wrong one.
  static std::string RightsAttribute(const std::string& bytes, const char* name) {
    const std::u16string text = orvi::LoadUtf16LE(bytes.data() + 2, (bytes.size() - 2) / 2);
    const std::u16string key = CString::FromUtf8(name).str() + u"=\"";
    const size_t at = text.find(key);
    if (at == std::u16string::npos) return "(none)";
    const size_t end = text.find(u'"', at + key.size());
    return CString(text.substr(at + key.size(), end - at - key.size())).ToUtf8();
  }
};

// Runs every row against the same loaded database, which works because Authenticate opens nothing.
// The lock is held throughout since Authenticate asserts it.
TEST_F(LoginSessions, AuthenticateDecisionTableLeavesSessionsAndTheFileAsTheyWere) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  // Wang holds one session from kInside, so that the limit rows have something to count.
  m_connection->SetSessionLimit(10);
  ASSERT_GT(database.OpenSession(12, kInside, 201), 0);
  const struct {
    const char16_t* name;
    const char16_t* password;
    uint32_t address;
    int group;
    int expected;
  } cases[] = {
      {u"Nobody", u"secret", kInside, 201, status::kUserNotFound},
      {u"", u"", kInside, 201, status::kUserNotFound},
      {u"Li", u"wrong", kInside, 201, status::kWrongPassword},
      {u"LI", u"secret", kInside, 201, 11},
      {u"Li", u"secret", kOutside, 201, status::kAddressOutsideRanges},    // access 1: only from within the ranges
      {u"Zhao", u"secret", kOutside, 201, status::kAddressOutsideRanges},  // access 3: only from within
      {u"Zhao", u"secret", kInside, 201, 13},
      {u"Sun", u"secret", kOutside, 201, 14},                    // access 4: from anywhere
      {u"Admin", u"secret", kOutside, 203, 21},                  // access 2: from anywhere
      {u"Wang", u"secret", kInside, 201, 12},                    // its session is from this address: admitted at once
      {u"Wang", u"secret", kOutside, 201, status::kLoginLimit},  // ... from another address its user_number is reached
      {u"Ends", u"secret", kInside, 201, status::kOutsideDateRange},    // endTime today: refused from midnight on
      {u"Starts", u"secret", kInside, 201, status::kOutsideDateRange},  // startTime one second ahead
      {u"Ends", u"wrong", kInside, 201, status::kOutsideDateRange},     // the dates come before the password
      {u"Orphan", u"secret", kInside, 201, status::kBadParameter},
      {u"EndedClient", u"secret", kInside, 201, status::kOutsideDateRange},
      {u"LaterClient", u"secret", kInside, 201, status::kOutsideDateRange},
      {u"NobodyClient", u"secret", kInside, 201, status::kLoginLimit},  // maxUser 0 admits no ordinary log-in
      {u"NobodyClient", u"secret", kInside, 202, status::kLoginLimit},  // ... and user_number reads as 0
      {u"Li", u"secret", kBlacklisted, 201, status::kAddressOutsideRanges},
      {kSharedAccountName, u"", Ip(10, 0, 0, 3), 201, CRightsDatabase::kFirstIpClientId},  // kind 1 before kind 4
      {kSharedAccountName, u"anything", kOutside, 201, status::kAddressNotAllowed},
      {kSharedAccountName, u"", Ip(20, 0, 0, 1), 201, status::kOutsideDateRange},
      {kSharedAccountName, u"", Ip(30, 0, 0, 1), 201, status::kSystemUserLimit},
      {kSharedAccountName, u"", kBlacklisted, 201, status::kAddressOutsideRanges},
      {u"『共用帳號』 ", u"", Ip(10, 0, 0, 3), 201, status::kUserNotFound},  // compared exactly
  };
  for (const auto& c : cases) {
    // The clock stands still during the loop, so no session can go idle, and any difference from
    // these copies would be Authenticate's doing.
    const SessionList before = Sessions(database);
    const std::string file = RightsOnDisk();
    EXPECT_EQ(database.Authenticate(c.name, c.password, c.address, c.group), c.expected)
        << CString(c.name).ToUtf8() << " from " << IpToText(c.address).ToUtf8();
    EXPECT_EQ(Sessions(database), before);
    EXPECT_EQ(RightsOnDisk(), file);
  }
  // An ended session would have left a line here, so an empty log shows that the check logged
  // nobody out.
  EXPECT_TRUE(LogFile("Access-2011-03.log").empty());
}

// Account 11 gets its password in the TransformPassword form, which still matches but counts as
// stale, while the other accounts keep the current hash.
TEST_F(LoginSessions, AStalePasswordIsReportedOnlyWhenAdmitted) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  database.FindUserById(11)->m_password = TransformPassword(u"secret");
  bool stale = false;
  EXPECT_EQ(database.Authenticate(u"Li", u"secret", kInside, 201, &stale), 11);
  EXPECT_TRUE(stale);
  // The flag is still true from the call before, and the password matches here as well. It turns
  // false because Authenticate clears it on entry and sets it only after the address and limit
  // checks have passed.
  EXPECT_EQ(database.Authenticate(u"Li", u"secret", kOutside, 201, &stale), status::kAddressOutsideRanges);
  EXPECT_FALSE(stale);
  EXPECT_EQ(database.Authenticate(u"Wang", u"secret", kInside, 201, &stale), 12);
  EXPECT_FALSE(stale);
}

// The rows build on each other: refused rows must not use up a number, so the three that succeed
// get 101, 102 and 103. Reordering them changes which limit is met first.
TEST_F(LoginSessions, OpenSessionCodesAndTheCounterInTheFile) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  m_connection->SetSessionLimit(3);
  // The kNoRight rows stand before the successful ones because the group is compared last and a
  // full server would hide it. The third request for account 26 meets both its user_number of 2
  // and the server's limit of 3; the server's limit is tested first, so that code is returned.
  const struct {
    int id;
    int group;
    int expected;
  } cases[] = {
      {99, 201, status::kUserNotFound},        // no account
      {16777217, 201, status::kUserNotFound},  // an IP client's id
      {17, 201, status::kBadParameter},        // no client
      {20, 201, status::kLoginLimit},          // the client's maxUser is 0
      {22, 203, status::kNoRight},             // the group asked for must be the account's
      {21, 202, status::kNoRight},
      {11, 204, status::kNoRight},
      {11, 201, 101},  // user_number 1
      {11, 201, status::kLoginLimit},
      {26, 204, 102},  // user_number 2, then the server's limit 3
      {26, 204, 103},
      {26, 204, status::kSystemUserLimit},
      {21, 203, status::kSystemUserLimit},  // administrators count against it too
  };
  for (const auto& c : cases) {
    const SessionList before = Sessions(database);
    const std::string file = RightsOnDisk();
    const int result = database.OpenSession(c.id, kInside, c.group);
    EXPECT_EQ(result, c.expected) << c.id << " for group " << c.group;
    // A positive result is a session number and must appear in the counter, in the file and as
    // exactly one more session. A refusal must leave both the sessions and the file's bytes as
    // they were.
    if (result > 0) {
      EXPECT_EQ(database.GetSessionCounter(), result);
      EXPECT_EQ(RightsAttribute(RightsOnDisk(), "SessionID"), std::to_string(result));
      EXPECT_EQ(Sessions(database).size(), before.size() + 1);
    } else {
      EXPECT_EQ(Sessions(database), before);
      EXPECT_EQ(RightsOnDisk(), file);
    }
  }
  const CSessionRecord* session = database.FindSession(11, 101);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->m_address, kInside);
  EXPECT_EQ(session->m_logonTime, kTestNow);
  EXPECT_EQ(session->m_lastAccessTime, kTestNow);
  EXPECT_EQ(database.FindUserBySession(102)->m_id, 26);
  // The three ordinary sessions are one of account 11, under client 1, and two of account 26,
  // under client 2. Group 204 therefore counts as ordinary, and client 2's share is 2.
  EXPECT_EQ(database.CountSessions(-1, true), 3);
  EXPECT_EQ(database.CountSessions(2, true), 2);
  EXPECT_EQ(database.CountUserSessions(26, true), 2);

  // A file that cannot be loaded: the session opens, the counter moves in memory only.
  PutRights(u"<rights");
  // Three ordinary sessions are open, so the earlier limit of 3 would refuse the next one before
  // the unreadable file came into play.
  m_connection->SetSessionLimit(10);
  EXPECT_EQ(database.OpenSession(12, kInside, 201), 104);
  // SaveSessionCounter returns as soon as the document fails to open, so the broken file is not
  // overwritten.
  EXPECT_EQ(RightsOnDisk(), RightsFileBytes(u"<rights"));
}

// Makes the rename that ends a save fail with ENOSPC and expects session 101 to open regardless,
// with the failure reported only in the error log.
TEST_F(LoginSessions, ACounterThatCannotBeSavedIsLoggedWithItsCause) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  ASSERT_TRUE(CErrorLog::GetInstance()->Open(u"/data/log/error.log", CErrorLog::kFatal));
  m_fs.FailCall(orvi::test::FsCall::kRename, 1, ENOSPC);
  EXPECT_EQ(database.OpenSession(12, kInside, 201), 101);  // the session opens all the same
  CErrorLog::ReleaseInstance();
  const std::string log = LogFile("error.log");
  // The message is checked in two pieces because the temporary file's name goes on between them
  // with an ending that the test does not fix.
  EXPECT_NE(log.find("SessionID 101 not saved--/data/rights.xml: rename of '/data/.rights.xml."), std::string::npos)
      << log;
  EXPECT_NE(log.find("' to '/data/rights.xml': No space left on device"), std::string::npos) << log;
}

// Meets each limit in turn: the client's maxUser, the server's session limit, then the account's
// user_number. Sessions opened for one part count in the next unless they are dropped, so the
// limits set in between depend on what is still open.
TEST_F(LoginSessions, LimitsPerAccountClientAndServer) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  // The client "Pair" admits two ordinary sessions at once.
  m_connection->SetSessionLimit(10);
  EXPECT_GT(database.OpenSession(23, kInside, 201), 0);
  EXPECT_GT(database.OpenSession(24, kInside, 201), 0);
  // Client 8 holds 2 ordinary sessions against a maxUser of 2. Asking for group 202 instead skips
  // that comparison, and account 25 has no session of its own, so the next call admits it.
  EXPECT_EQ(database.Authenticate(u"PairC", u"secret", kInside, 201), status::kLoginLimit);
  EXPECT_EQ(database.Authenticate(u"PairC", u"secret", kInside, 202), 25) << "only ordinary log-ins count the client";

  // The server holds at most its session limit of ordinary sessions; the default is 1.
  database.DropSession(23, database.GetSessionCounter() - 1);
  // Dropping does not turn the counter back, so it still names the second session, 102, and the
  // line above reached the first as 101.
  database.DropSession(24, database.GetSessionCounter());
  m_connection->SetSessionLimit(1);
  // Client 8 is empty again at this point, so the refusal that follows can only come from the
  // server's limit, which account 12's session has filled.
  EXPECT_GT(database.OpenSession(12, kInside, 201), 0);
  EXPECT_EQ(database.OpenSession(23, kInside, 201), status::kSystemUserLimit);
  // Starts at 0 to show that a refused OpenIpSession leaves the caller's number alone.
  int session = 0;
  EXPECT_EQ(database.OpenIpSession(Ip(10, 0, 0, 3), session), status::kSystemUserLimit);
  EXPECT_EQ(session, 0);
  m_connection->SetSessionLimit(2);
  EXPECT_EQ(database.OpenIpSession(Ip(10, 0, 0, 3), session), 16777217);

  // The account: user_number sessions at once, from any address.
  m_connection->SetSessionLimit(10);
  // Account 26 has user_number 2. One open session still admits a log-in from a second address;
  // with two open, a third address is refused, as none of the sessions came from it.
  EXPECT_EQ(database.Authenticate(u"Public", u"secret", kInside, 204), 26);
  EXPECT_GT(database.OpenSession(26, kInside, 204), 0);
  EXPECT_EQ(database.Authenticate(u"Public", u"secret", kOutside, 204), 26);
  EXPECT_GT(database.OpenSession(26, kOutside, 204), 0);
  EXPECT_EQ(database.Authenticate(u"Public", u"secret", Ip(12, 0, 0, 1), 204), status::kLoginLimit);
}

// Follows IP clients' accounts from creation to removal: ids counted up from 16777217, session
// numbers shared with ordinary accounts, and an account that disappears with its last session.
TEST_F(LoginSessions, IpClientSessionsAndTheirAccounts) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  m_connection->SetSessionLimit(10);
  const std::string file = RightsOnDisk();
  int session = 0;
  EXPECT_EQ(database.OpenIpSession(Ip(10, 0, 0, 3), session), 16777217);
  EXPECT_EQ(session, 101);
  EXPECT_EQ(database.OpenIpSession(Ip(10, 0, 0, 4), session), 16777218);
  EXPECT_EQ(session, 102);
  EXPECT_EQ(RightsOnDisk(), file) << "IP clients' sessions never write the counter";
  EXPECT_EQ(database.GetSessionCounter(), 102);
  // The counter holds the last id handed out, not the next one.
  EXPECT_EQ(database.GetIpClientCounter(), 16777218);
  const CUserRecord* account = database.FindUserById(16777217);
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->m_clientId, 1) << "the first client of access kind 1 or 4 holding the address";
  EXPECT_EQ(account->m_group, 201);
  EXPECT_EQ(account->m_name, u"");
  EXPECT_EQ(account->m_userNumber, 0);
  EXPECT_EQ(database.CountSessions(1, true), 2);

  session = 0;
  EXPECT_EQ(database.OpenIpSession(kOutside, session), status::kBadParameter);
  EXPECT_EQ(database.OpenIpSession(Ip(30, 0, 0, 1), session), status::kSystemUserLimit);
  EXPECT_EQ(session, 0);

  // Log-out removes the account with its last session, with an Access line.
  EXPECT_EQ(database.Logout(16777217, 101), 1);
  EXPECT_EQ(database.FindUserById(16777217), nullptr);
  // The line begins with a tab because the name field of an IP client is empty.
  EXPECT_EQ(LogFile("Access-2011-03.log"), "\t10.0.0.3\t2011-03-31 12:00:00\t2011-03-31 12:00:00\t0\r\n");
  // Dropping leaves the emptied account until the next idle check, without a line.
  EXPECT_EQ(database.DropSession(16777218, 102), 1);
  // The raw list has to be inspected before FindUserById is called, since that lookup runs the
  // idle check, which removes the emptied account.
  EXPECT_EQ(database.GetAccounts().back().m_id, 16777218);
  EXPECT_TRUE(database.GetAccounts().back().m_sessions.empty());
  EXPECT_EQ(database.FindUserById(16777218), nullptr);
  EXPECT_EQ(LogFile("Access-2011-03.log"), "\t10.0.0.3\t2011-03-31 12:00:00\t2011-03-31 12:00:00\t0\r\n");
  // The account went with the lookup above, so Logout finds nobody and returns 0.
  EXPECT_EQ(database.Logout(16777218, 102), 0);

  // Ids still held are skipped when the series starts again.
  EXPECT_EQ(database.OpenIpSession(Ip(10, 0, 0, 5), session), 16777219);
  // The copy keeps its session, so the idle check inside OpenIpSession does not clear it away.
  // With the counter at 16777219, the next id 16777220 is found held and 16777221 is used.
  CUserRecord held = database.GetAccounts().back();
  held.m_id = 16777220;
  database.GetAccounts().push_back(held);
  EXPECT_EQ(database.OpenIpSession(Ip(10, 0, 0, 5), session), 16777221);
}

// Opens two sessions of one account 30 seconds apart and ends one by each route, so that the log
// can show which route writes.
TEST_F(LoginSessions, LogoutWritesTheAccessLineAndDropWritesNone) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  m_connection->SetSessionLimit(10);
  const int first = database.OpenSession(26, kInside, 204);
  m_clock.Advance(30);
  const int second = database.OpenSession(26, kOutside, 204);
  m_clock.Advance(15);
  EXPECT_EQ(database.Logout(26, first), 1);
  EXPECT_EQ(database.Logout(26, 999), 1) << "an unknown session of a known account";
  EXPECT_EQ(database.Logout(98, first), 0);
  EXPECT_EQ(database.DropSession(26, second), 1);
  EXPECT_EQ(database.CountUserSessions(26, false), 0);
  // The first session ran for 30 + 15 = 45 seconds, which is the last field. The dropped session
  // and the log-out with number 999 add no line.
  EXPECT_EQ(LogFile("Access-2011-03.log"), "Public\t10.0.0.2\t2011-03-31 12:00:00\t2011-03-31 12:00:45\t45\r\n");
}

// With maxInterval 60 a session ends once 60 seconds have passed since its last access. Times run
// from the opening: touches at 59 and 60 seconds carry account 12 on to 120, while the untouched
// IP client ends at 60.
TEST_F(LoginSessions, IdleExpiryThroughTouchesAndLookups) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  m_connection->SetSessionLimit(10);
  const int ordinary = database.OpenSession(12, kInside, 201);
  const int admin = database.OpenSession(21, kInside, 203);
  const int manager = database.OpenSession(22, kInside, 202);
  int ipSession = 0;
  const int ipClient = database.OpenIpSession(Ip(10, 0, 0, 3), ipSession);

  m_clock.Advance(59);
  EXPECT_EQ(database.TouchSession(12, ordinary), 1) << "59 s idle survives";
  EXPECT_EQ(database.FindSession(12, ordinary)->m_lastAccessTime, kTestNow + 59);
  // Looking up an account runs the idle check but does not touch its sessions, so the IP client's
  // last access stays at the start and one more second ends it.
  EXPECT_EQ(database.FindUserById(ipClient)->m_sessions.size(), 1u);
  m_clock.Advance(1);
  EXPECT_EQ(database.FindUserById(ipClient), nullptr) << "60 s idle ends, and the emptied IP client goes";
  EXPECT_EQ(database.TouchSession(12, ordinary), 1);
  // The last touch was at 60 seconds, so this brings the idle time to exactly 60, which already
  // ends the session.
  m_clock.Advance(60);
  EXPECT_EQ(database.TouchSession(12, ordinary), 0);
  EXPECT_EQ(database.FindSession(12, ordinary), nullptr);

  // A last access in the future ends the session as well.
  const int later = database.OpenSession(12, kInside, 201);
  database.FindSession(12, later)->m_lastAccessTime += 10;
  EXPECT_EQ(database.CountSessions(2, true), 0);

  // The sessions of accounts 21 and 22 have not been touched since they were opened, so only the
  // exemption of their groups can keep them alive here.
  m_clock.Advance(1000000);
  EXPECT_EQ(database.TouchSession(21, admin), 1) << "group 203 never expires";
  EXPECT_EQ(database.TouchSession(22, manager), 1) << "group 202 never expires";
  // Lines appear in the order the sessions ended. Account 12's first line shows 120 seconds
  // because the duration counts from log-on, not from the last touch. The third is the session
  // whose last access was moved ahead, ended in the second it was opened.
  EXPECT_EQ(LogFile("Access-2011-03.log"),
            "\t10.0.0.3\t2011-03-31 12:00:00\t2011-03-31 12:01:00\t60\r\n"
            "Wang\t10.0.0.2\t2011-03-31 12:00:00\t2011-03-31 12:02:00\t120\r\n"
            "Wang\t10.0.0.2\t2011-03-31 12:02:00\t2011-03-31 12:02:00\t0\r\n");
}

// Intervals of 0, -1 and 30 all behave like 60 seconds. Each pass touches the session at 1 and 60
// seconds after opening and finds it gone at 120; with a real interval of 30, the 59 idle seconds
// before the second touch would have ended it.
TEST_F(LoginSessions, SetLimitsOfZeroDoesNotLockUsersOut) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  for (int interval : {0, -1, 30}) {
    database.SetLimits(interval, 0, 0, 0);
    // Account 12 has user_number 1, so each new pass can open a session only because the previous
    // pass let its own expire.
    const int session = database.OpenSession(12, kInside, 201);
    ASSERT_GT(session, 0) << interval;
    m_clock.Advance(1);
    EXPECT_EQ(database.TouchSession(12, session), 1) << interval;
    m_clock.Advance(59);
    EXPECT_EQ(database.TouchSession(12, session), 1) << interval;
    m_clock.Advance(60);
    EXPECT_EQ(database.TouchSession(12, session), 0) << interval;
  }
}

// Logs in one account under each access kind and one IP client, then checks their tokens from the
// right address, from a wrong one, after the address leaves the ranges, and after log-out.
TEST_F(LoginSessions, AccessKindsInTokens) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  m_connection->SetSessionLimit(10);
  struct Login {
    int id;
    const char16_t* name;
    int session = 0;
    CString token;
  };
  // Entry i belongs to client i + 1 and so to access kind i + 1, which the table of expected
  // results below relies on.
  Login logins[] = {{11, u"Li", 0, {}}, {12, u"Wang", 0, {}}, {13, u"Zhao", 0, {}}, {14, u"Sun", 0, {}}};
  for (Login& login : logins) {
    ASSERT_EQ(database.Authenticate(login.name, u"secret", kInside, 201), login.id);
    // The count runs over all clients, so the fourth opening sees three ordinary sessions, still
    // below its client's maxUser of 5.
    login.session = database.OpenSession(login.id, kInside, 201);
    login.token = MakeSessionToken(login.name, login.id, login.session, kInside);
  }
  // The id starts at 0 because OpenIpSession assigns it. The token carries the shared account's
  // name, as the account itself has none.
  Login ip{0, kSharedAccountName, 0, {}};
  ip.id = database.OpenIpSession(kInside, ip.session);
  ASSERT_EQ(database.FindUserById(ip.id)->m_clientId, 1);
  ip.token = MakeSessionToken(ip.name, ip.id, ip.session, kInside);

  int session = 0;
  for (const Login& login : logins) {
    EXPECT_EQ(ValidateSession(database, login.token, kInside, session), login.id);
    EXPECT_EQ(session, login.session);
    EXPECT_EQ(ValidateSession(database, login.token, kOutside, session), status::kBadParameter)
        << "a token works only from its address";
  }
  EXPECT_EQ(ValidateSession(database, ip.token, kInside, session), ip.id);

  // Once the address leaves the clients' ranges, kinds 1 and 3 and the IP client are refused.
  for (int client = 1; client <= 4; ++client) ASSERT_EQ(database.DeleteIpRange(client, u"10.0.0.1", u"10.0.0.9"), 1);
  // Kinds 2 and 4 do not tie an account to the ranges, so accounts 12 and 14 keep working with the
  // same tokens.
  const int expected[] = {status::kBadParameter, 12, status::kBadParameter, 14};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(ValidateSession(database, logins[i].token, kInside, session), expected[i]) << i + 1;
  EXPECT_EQ(ValidateSession(database, ip.token, kInside, session), status::kBadParameter);

  // A logged-out session's token gives status::kSessionTimedOut; an IP client's, whose account went with it,
  // status::kBadParameter.
  ASSERT_EQ(database.Logout(12, logins[1].session), 1);
  EXPECT_EQ(ValidateSession(database, logins[1].token, kInside, session), status::kSessionTimedOut);
  ASSERT_EQ(database.Logout(ip.id, ip.session), 1);
  EXPECT_EQ(ValidateSession(database, ip.token, kInside, session), status::kBadParameter);
}

// Both kinds of session draw on one counter but only OpenSession saves it, so the file can lag
// behind memory: after the first IP session the counter is 101 and the file still says 100.
TEST_F(LoginSessions, SessionIdIsWrittenForAccountSessionsOnly) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  m_connection->SetSessionLimit(10);
  int session = 0;
  ASSERT_EQ(database.OpenIpSession(kInside, session), 16777217);
  EXPECT_EQ(RightsAttribute(RightsOnDisk(), "SessionID"), "100");
  // 101 went to the IP client, so this session gets 102, and saving it brings the file past the
  // unsaved number as well.
  ASSERT_EQ(database.OpenSession(12, kInside, 201), 102);
  EXPECT_EQ(RightsAttribute(RightsOnDisk(), "SessionID"), "102");
  ASSERT_EQ(database.OpenIpSession(kInside, session), 16777218);
  EXPECT_EQ(session, 103);
  EXPECT_EQ(RightsAttribute(RightsOnDisk(), "SessionID"), "102");

  // After a restart the counter goes on from the file.
  CRightsDatabase::Release();
  // The reference named database belonged to the released instance and must not be used from here
  // on.
  CRightsDatabase& restarted = *CRightsDatabase::GetInstance();
  ASSERT_EQ(restarted.Load(CString::FromUtf8(orvi::test::kRightsPath)), 1);
  // 103 existed in memory only, so the restarted counter stands at 102.
  EXPECT_EQ(restarted.GetSessionCounter(), 102);
}

// Steps the clock over midnight by a single second: account 15, whose endTime is 2011-03-31, is
// admitted in the last second of the 30th and refused in the first second of the 31st.
TEST_F(LoginSessions, AnEndTimeRefusesFromMidnightOn) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  m_clock.Set(1301529599);  // 2011-03-30 23:59:59
  EXPECT_EQ(database.Authenticate(u"Ends", u"secret", kInside, 201), 15);
  m_clock.Set(1301529600);  // 2011-03-31 00:00:00
  EXPECT_EQ(database.Authenticate(u"Ends", u"secret", kInside, 201), status::kOutsideDateRange);
}

}  // namespace
