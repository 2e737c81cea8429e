/*
 * Checks how rights.xml is loaded, looked up, saved and written as XML, on the fixture's simulated
 * file system. Each test takes the store lock first, because the members of the database require
 * it. A text then goes to the file through LoadRights, or through PutRights followed by Load, and
 * the test compares the records, the bytes on disk or the log lines. Sessions and IP clients'
 * accounts are mostly pushed straight into the records, which fixes their numbers and times. Tests
 * that need an Access log or a copy-limit ceiling set up a fake connection and a server context
 * before loading.
 */
#include "service/server/rights_database.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "common/date_time_text.h"
#include "common/ip_text.h"
#include "common/scoped_lock.h"
#include "platform/clock.h"
#include "service/library/book_store.h"
#include "service/server/account_password.h"
#include "service/server/server_test_fixture.h"

namespace {

using orvi::test::FakeServerConnection;
using orvi::test::FsCall;
using orvi::test::IsWellFormedXml;
using orvi::test::kRightsPath;
using orvi::test::RightsTest;
using orvi::test::ScopedTimeZone;

using orvi::test::Ip;

// The numbers differ from field to field, so that an attribute read into the wrong member shows.
// Client 12 leaves out access, dates and ranges to exercise the defaults, and Admin's user_number
// of 0 is replaced by that client's maxUser, 2. The index of 99 is deliberately not the client's
// position: ClientsXml has to write 1 there.
constexpr char16_t kFullRights[] =
    uR"(<?xml version="1.0" encoding="UTF-16"?>
<rights SessionID="100" maxID="40" maxInterval="3600" searchLimit="7" copyLimit="8" copyTimeLimit="9">
  <clients>
    <client id="7" name="Library A" startTime="2001-01-01 08:00:00" endTime="2030-01-01" maxUser="5" access="1"
            maxImageNumber="11" useImageNumber="3" classify="PMWT:1,2" index="99">
      <ip sub="Main" start="10.0.0.1" end="10.0.0.9"/>
      <ip sub="Annex" start="192.168.1.0" end="192.168.1.255"/>
    </client>
    <client id="12" name="Open" maxUser="2"/>
  </clients>
  <users>
    <user id="3" client="7" name="Li" password="joacmkaepmnannlcnobajlmmpgboljok" group="201" user_number="1"
          copyLimit="1" copyTimeLimit="2" classify="c1" createTime="2005-03-04" startTime="2001-02-03 04:05:06"
          endTime="2031-01-01" memo="note"/>
    <user id="9" client="12" name="Admin" group="203" user_number="0"/>
  </users>
  <blacklist><item start="10.0.0.5" end="10.0.0.6"/></blacklist>
</rights>)";

// A rights.xml of the given root attributes, clients and users.
std::u16string RightsText(std::u16string_view root, std::u16string_view clients, std::u16string_view users) {
  // The text ends in "</rights>", which is nine characters long. Tests that add a blacklist rely
  // on this and insert it at size() - 9, just before that end tag.
  return u"<rights " + std::u16string(root) + u"><clients>" + std::u16string(clients) + u"</clients><users>" +
         std::u16string(users) + u"</users></rights>";
}

using RightsLoad = RightsTest;

// A connection that records its error log's entries and does nothing else.
class ErrorLogHost : public CServerHost {
 public:
  CString GetProgramFolder() const override { return {}; }
  CString GetDataFolder() const override { return {}; }
  // Well above the one session the test opens, so that OpenSession is not refused with -11.
  int GetSessionLimit() const override { return 10; }
  // 0 means no ceiling, since a copy limit is held down only when both values are above 0.
  int GetCopyLimitCeiling() const override { return 0; }
  void LogRequest(uint32_t, int64_t, const CString&, const CString&, const CString&) override {}
  void LogAccess(const CString&, uint32_t, int64_t, int64_t) override {}
  void LogAccessDenied(const CString&, uint32_t, int64_t) override {}
  void LogSearch(const CString&, uint32_t, const CString&) override {}
  void LogBrowse(const CString&, uint32_t, const CString&, const CString&) override {}
  void LogAccount(const CString&, uint32_t, const CString&, const CString&) override {}
  void LogFatal(const CString& message) override { fatal.push_back(message); }
  CString GetAuthUser() override { return {}; }
  bool ScanPackages(int) override { return false; }
  std::vector<int> GetTotal(const CString&) override { return {}; }
  int GetClassId(const CString&, const CString&) override { return 0; }

  // Entries in the order they were logged, which the test compares as a whole.
  std::vector<CString> fatal;
};

// The entries a load refuses and a session counter that cannot be saved are logged to the
// connection the database answers for at the time, and to no other.
TEST_F(RightsLoad, ProblemsGoToTheErrorLogOfTheConnectionAnsweredFor) {
  CScopedLock hold(&CBookStore::GetLock());
  ErrorLogHost first;
  ErrorLogHost second;
  CRightsDatabase& database = *CRightsDatabase::GetInstance();
  database.SetServerHost(&first);
  PutRights(RightsText(u"", u"<client id='1' maxUser='5'><ip sub='' start='10.0.0.9' end='10.0.0.1'/></client>",
                       u"<user id='3' name='Li' client='1' group='201' user_number='1'/><user id='3' name='Wang'/>"));
  ASSERT_EQ(database.Load(CString::FromUtf8(kRightsPath)), 1);
  // The client's entry comes before the account's. Both end with the path of the file, which
  // GetLoadProblems leaves out of its own texts.
  const std::vector<CString> refused = {
      u"rights.xml: client 1: address range refused: start '10.0.0.9', end '10.0.0.1'--/data/rights.xml",
      u"rights.xml: account id 3 repeated: only the first account of that id is kept--/data/rights.xml"};
  EXPECT_EQ(first.fatal, refused);

  database.SetServerHost(&second);
  // The rename is the step that puts the new file in place, so the save of the session counter
  // fails there while reading rights.xml still works.
  m_fs.FailCall(FsCall::kRename, 1, ENOSPC);
  // The root has no SessionID, so the counter starts at 0 and the first session gets number 1. The
  // failed save does not turn the log-in into a refusal.
  EXPECT_EQ(database.OpenSession(3, Ip(10, 0, 0, 2), 201), 1);
  ASSERT_EQ(second.fatal.size(), 1u);
  EXPECT_TRUE(second.fatal[0].StartsWith(u"rights.xml: SessionID 1 not saved--/data/rights.xml: rename of "))
      << second.fatal[0];
  // The first connection has gained nothing since the switch, so the database kept no hold on its
  // earlier host.
  EXPECT_EQ(first.fatal, refused);
}

TEST_F(RightsLoad, EveryFieldIsRead) {
  CScopedLock hold(&CBookStore::GetLock());
  // createTime is text on disk and a point in time in memory. A fixed zone keeps that conversion
  // independent of the machine running the test.
  ScopedTimeZone zone("Asia/Shanghai");
  CRightsDatabase& database = LoadRights(kFullRights);
  EXPECT_EQ(database.GetSessionCounter(), 100);
  EXPECT_EQ(database.GetMaxID(), 40);
  EXPECT_EQ(database.GetMaxInterval(), 3600);
  EXPECT_EQ(database.GetSearchLimit(), 7);
  EXPECT_EQ(database.GetCopyLimit(), 8);
  EXPECT_EQ(database.GetCopyTimeLimit(), 9);
  EXPECT_EQ(database.GetPath(), CString::FromUtf8(kRightsPath));
  EXPECT_TRUE(database.GetLoadProblems().empty());

  ASSERT_EQ(database.GetClients().size(), 2u);
  const CClientRecord& a = database.GetClients()[0];
  EXPECT_EQ(a.m_id, 7);
  EXPECT_EQ(a.m_name, u"Library A");
  EXPECT_EQ(a.m_startTime, u"2001-01-01 08:00:00");
  EXPECT_EQ(a.m_endTime, u"2030-01-01");
  EXPECT_EQ(a.m_maxUser, 5);
  EXPECT_EQ(a.m_access, 1);
  EXPECT_EQ(a.m_maxImageNumber, 11);
  EXPECT_EQ(a.m_useImageNumber, 3);
  EXPECT_EQ(a.m_classify, u"PMWT:1,2");
  ASSERT_EQ(a.m_ranges.size(), 2u);
  EXPECT_EQ(a.m_ranges[0].m_sub, u"Main");
  EXPECT_EQ(a.m_ranges[0].m_start, Ip(10, 0, 0, 1));
  EXPECT_EQ(a.m_ranges[0].m_end, Ip(10, 0, 0, 9));
  EXPECT_EQ(a.m_ranges[1].m_sub, u"Annex");
  EXPECT_EQ(a.m_ranges[1].m_end, Ip(192, 168, 1, 255));

  ASSERT_EQ(database.GetAccounts().size(), 2u);
  const CUserRecord& li = database.GetAccounts()[0];
  EXPECT_EQ(li.m_id, 3);
  EXPECT_EQ(li.m_clientId, 7);
  EXPECT_EQ(li.m_name, u"Li");
  EXPECT_EQ(li.m_password, u"joacmkaepmnannlcnobajlmmpgboljok");
  EXPECT_EQ(li.m_group, 201);
  EXPECT_EQ(li.m_userNumber, 1);
  EXPECT_EQ(li.m_copyLimit, 1);
  EXPECT_EQ(li.m_copyTimeLimit, 2);
  EXPECT_EQ(li.m_classify, u"c1");
  // A createTime without a time of day is taken as the last second of that day.
  EXPECT_EQ(li.m_createTime, TextToDateTime(u"2005-03-04 23:59:59"));
  EXPECT_EQ(li.m_startTime, u"2001-02-03 04:05:06");
  EXPECT_EQ(li.m_endTime, u"2031-01-01");
  EXPECT_EQ(li.m_memo, u"note");
  EXPECT_TRUE(li.m_sessions.empty());
  EXPECT_EQ(database.GetAccounts()[1].m_userNumber, 2) << "0 reads as the client's maxUser";

  ASSERT_EQ(database.GetBlacklist().size(), 1u);
  // The items of the blacklist carry no sub attribute, so the label of the range stays empty.
  EXPECT_EQ(database.GetBlacklist()[0].m_sub, u"");
  EXPECT_EQ(database.GetBlacklist()[0].m_start, Ip(10, 0, 0, 5));
  EXPECT_EQ(database.GetBlacklist()[0].m_end, Ip(10, 0, 0, 6));
}

TEST_F(RightsLoad, LoadRules) {
  CScopedLock hold(&CBookStore::GetLock());
  ScopedTimeZone zone("Asia/Shanghai");
  // The rows lie on both sides of the floor of 60 seconds: 61 is the lowest value kept as written,
  // while 30, -5 and a missing attribute are all raised to 60.
  const struct {
    std::u16string_view maxInterval;
    int expected;
  } intervals[] = {{u"maxInterval='30'", 60},
                   {u"maxInterval='60'", 60},
                   {u"maxInterval='61'", 61},
                   {u"maxInterval='-5'", 60},
                   {u"", 60}};
  for (const auto& c : intervals) {
    EXPECT_EQ(LoadRights(RightsText(c.maxInterval, u"", u"")).GetMaxInterval(), c.expected) << c.maxInterval;
  }

  // A missing access and an access of 0 both become 2, the kind that CheckAccess admits from any
  // address.
  const struct {
    std::u16string_view client;
    int expected;
  } accesses[] = {{u"<client id='1'/>", 2},
                  {u"<client id='1' access='0'/>", 2},
                  {u"<client id='1' access='3'/>", 3},
                  {u"<client id='1' access='4'/>", 4}};
  for (const auto& c : accesses) {
    EXPECT_EQ(LoadRights(RightsText(u"", c.client, u"")).GetClients().at(0).m_access, c.expected) << c.client;
  }

  // Client 1 has maxUser 5. There a user_number of 0 or 9 becomes 5, while 3 and 5 stay. Client 8
  // does not exist, so there is no maximum to apply and 0 and 9 stay as written.
  const struct {
    std::u16string_view user;
    int expected;
  } numbers[] = {{u"<user id='2' client='1' user_number='0'/>", 5}, {u"<user id='2' client='1' user_number='9'/>", 5},
                 {u"<user id='2' client='1' user_number='5'/>", 5}, {u"<user id='2' client='1' user_number='3'/>", 3},
                 {u"<user id='2' client='8' user_number='0'/>", 0}, {u"<user id='2' client='8' user_number='9'/>", 9}};
  for (const auto& c : numbers) {
    CRightsDatabase& database = LoadRights(RightsText(u"", u"<client id='1' maxUser='5'/>", c.user));
    EXPECT_EQ(database.GetAccounts().at(0).m_userNumber, c.expected) << c.user;
  }

  // 2005 is not a leap year, so 29 February rolls over to 1 March instead of being refused. An
  // account without createTime gets the start of 2010, with no end-of-day adjustment.
  const struct {
    std::u16string_view user;
    std::u16string_view expected;
  } creations[] = {{u"<user id='2' createTime='2005-03-04'/>", u"2005-03-04 23:59:59"},
                   {u"<user id='2' createTime='2005-2-29'/>", u"2005-03-01 23:59:59"},
                   {u"<user id='2'/>", u"2010-01-01 00:00:00"}};
  for (const auto& c : creations) {
    CRightsDatabase& database = LoadRights(RightsText(u"", u"", c.user));
    EXPECT_EQ(DateTimeToText(database.GetAccounts().at(0).m_createTime), CString(c.expected)) << c.user;
  }
}

TEST_F(RightsLoad, RangesAreRefusedNeverWidened) {
  CScopedLock hold(&CBookStore::GetLock());
  // Only the first range is two exact dotted addresses in order. The other six each break one
  // rule, named in sub, so a rule that stops working shows up as an extra range.
  const std::u16string clients =
      u"<client id='1' access='1'>"
      u"<ip sub='ok' start='10.0.0.1' end='10.0.0.9'/>"
      u"<ip sub='letter' start='10.0.0.x' end='10.0.0.9'/>"
      u"<ip sub='oversized' start='10.0.0.1' end='10.0.0.300'/>"
      u"<ip sub='reversed' start='10.0.0.9' end='10.0.0.1'/>"
      u"<ip sub='leading zero' start='010.0.0.1' end='10.0.0.9'/>"
      u"<ip sub='blank' start=' 10.0.0.1' end='10.0.0.9'/>"
      u"<ip sub='no end' start='10.0.0.1'/>"
      u"</client>";
  // The blacklist is read the same way.
  std::u16string text = RightsText(u"", clients, u"");
  // The insertion point is just before the nine characters of "</rights>". The second item has
  // equal start and end, a valid range of a single address.
  text.insert(text.size() - 9,
              u"<blacklist><item start='1.2.3.4' end='1.2.3.256'/><item start='5.5.5.5' end='5.5.5.5'/></blacklist>");
  CRightsDatabase& database = LoadRights(text);
  ASSERT_EQ(database.GetClients().at(0).m_ranges.size(), 1u);
  EXPECT_EQ(database.GetClients()[0].m_ranges[0].m_sub, u"ok");
  ASSERT_EQ(database.GetBlacklist().size(), 1u);
  EXPECT_EQ(database.GetBlacklist()[0].m_start, Ip(5, 5, 5, 5));
  // Six ranges of the client and one item of the blacklist, the one ending in 256.
  EXPECT_EQ(database.GetLoadProblems().size(), 7u);
  EXPECT_EQ(database.FindClientIdForAddress(Ip(0, 0, 0, 1)), -1);
  EXPECT_EQ(database.FindClientIdForAddress(Ip(10, 0, 1, 44)), -1);
}

TEST_F(RightsLoad, AccountIdsOutsideTheAccountRangeAreRefused) {
  CScopedLock hold(&CBookStore::GetLock());
  // Both ends of the range are tested from each side: 0 and 16777216 are refused, 1 and 16777215
  // kept. A missing id and a negative one are refused too, which makes four problems. The accounts
  // kept stay in file order, not id order.
  CRightsDatabase& database = LoadRights(
      RightsText(u"", u"",
                 u"<user id='0' name='a'/><user name='b'/><user id='-4' name='c'/><user id='16777216' name='d'/>"
                 u"<user id='16777215' name='e'/><user id='1' name='f'/>"));
  ASSERT_EQ(database.GetAccounts().size(), 2u);
  EXPECT_EQ(database.GetAccounts()[0].m_name, u"e");
  EXPECT_EQ(database.GetAccounts()[1].m_name, u"f");
  EXPECT_EQ(database.GetLoadProblems().size(), 4u);
}

TEST_F(RightsLoad, ARepeatedAccountIdKeepsTheFirstAccountAndIsReported) {
  CScopedLock hold(&CBookStore::GetLock());
  // The unrelated account stands between the two with id 3, so the check cannot rest on comparing
  // neighbours only.
  CRightsDatabase& database = LoadRights(
      RightsText(u"", u"", u"<user id='3' name='first'/><user id='4' name='other'/><user id='3' name='second'/>"));
  ASSERT_EQ(database.GetAccounts().size(), 2u);
  EXPECT_EQ(database.GetAccounts()[0].m_name, u"first");
  EXPECT_EQ(database.GetAccounts()[1].m_name, u"other");
  ASSERT_EQ(database.GetLoadProblems().size(), 1u);
  EXPECT_EQ(database.GetLoadProblems()[0], u"account id 3 repeated: only the first account of that id is kept");
  EXPECT_EQ(database.FindUserById(3)->m_name, u"first");
}

// A size where a load quadratic in the accounts would take minutes: 10,000 accounts of the
// file, each matched against 100,000 accounts held in memory and its client among 2,000.
TEST_F(RightsLoad, ALoadIsLinearInTheAccountsHeldAndLoaded) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = *CRightsDatabase::GetInstance();
  // These accounts have no sessions, so an idle check would remove them. The test therefore calls
  // no operation that ends idle sessions before it counts the accounts.
  for (int i = 1; i <= 100000; ++i) {
    CUserRecord ipClient;
    ipClient.m_id = CRightsDatabase::kFirstIpClientId + i;
    database.GetAccounts().push_back(ipClient);
  }
  std::u16string clients;
  for (int i = 1; i <= 2000; ++i) clients += FormatText(u"<client id='%d' maxUser='7'/>", 20000 + i).str();
  std::u16string users;
  // The expression i % 2000 + 1 runs from 1 to 2000, so the client ids run from 20001 to 22000 and
  // each exists. Account 1 belongs to client 20002, account 10000 to client 20001.
  for (int i = 1; i <= 10000; ++i) users += FormatText(u"<user id='%d' client='%d'/>", i, 20000 + i % 2000 + 1).str();
  LoadRights(RightsText(u"", clients, users));
  // 100,000 accounts held in memory plus 10,000 from the file.
  ASSERT_EQ(database.GetAccounts().size(), 110000u);
  EXPECT_EQ(database.GetAccounts().back().m_id, 10000);
  // The accounts have no user_number, so the 7 can only come from the client's maxUser, which
  // shows that the client was found.
  EXPECT_EQ(database.GetAccounts().back().m_userNumber, 7);
  EXPECT_TRUE(database.GetLoadProblems().empty());
}

TEST_F(RightsLoad, AReloadKeepsOpenSessionsAndIpClientAccounts) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = LoadRights(kFullRights);
  // The session numbers lie above the file's SessionID of 100, as they do when the counter in the
  // file has fallen behind.
  database.FindUserById(3)->AddSession(3, 101, u"10.0.0.2");
  database.FindUserById(9)->AddSession(9, 102, u"127.0.0.1");
  // The id is above kFirstIpClientId, so the account has no element in rights.xml and must survive
  // the reload from memory alone.
  CUserRecord ipClient;
  ipClient.m_id = 16777217;
  ipClient.m_clientId = 7;
  ipClient.m_group = 201;
  ipClient.AddSession(16777217, 150, u"10.0.0.3");
  database.GetAccounts().push_back(ipClient);

  // The file changes: Li's memo, Admin removed, a new account; its counter is behind.
  std::u16string text(kFullRights);
  // The 11 is the length of memo="note", quotes included.
  text.replace(text.find(u"memo=\"note\""), 11, u"memo=\"new\"");
  text.replace(text.find(u"<user id=\"9\""), 0, u"<user id=\"20\" name=\"New\"/>");
  // Erases from the start of Admin's element to the end of its tag; the 2 is the length of "/>".
  // Account 20, inserted just before it, stays.
  text.erase(text.find(u"<user id=\"9\""),
             text.find(u"/>", text.find(u"<user id=\"9\"")) + 2 - text.find(u"<user id=\"9\""));
  LoadRights(text);

  const std::vector<CUserRecord>& accounts = database.GetAccounts();
  ASSERT_EQ(accounts.size(), 3u);
  EXPECT_EQ(accounts[0].m_id, 16777217) << "IP clients' accounts come first";
  ASSERT_EQ(accounts[0].m_sessions.size(), 1u);
  EXPECT_EQ(accounts[1].m_id, 3);
  // Li's fields come from the new file while the session below comes from memory, so a reload
  // merges the two by account id.
  EXPECT_EQ(accounts[1].m_memo, u"new");
  ASSERT_EQ(accounts[1].m_sessions.size(), 1u);
  EXPECT_EQ(accounts[1].m_sessions[0].m_sessionNumber, 101);
  EXPECT_EQ(accounts[2].m_id, 20);
  // Admin's session 102 goes with the account, since sessions are kept only for accounts that are
  // still in the file.
  EXPECT_EQ(database.FindUserById(9), nullptr);

  // Session 150 was the highest number open. With it gone, neither the file's 100 nor Li's session
  // 101 may pull the counter down, or a number already handed out could be given again.
  database.GetAccounts()[0].m_sessions.clear();
  const int counter = database.GetSessionCounter();
  EXPECT_EQ(LoadRights(text).GetSessionCounter(), counter) << "the counter never goes back";
}

TEST_F(RightsLoad, MissingOrMalformedFilesLoadNothingAndChangeNothing) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = *CRightsDatabase::GetInstance();
  EXPECT_EQ(database.Load(u"/data/none.xml"), 0);
  EXPECT_TRUE(database.GetAccounts().empty());
  EXPECT_TRUE(database.GetClients().empty());

  // In order: an end tag that does not match, an empty file, text without markup and an undeclared
  // entity.
  const std::u16string_view malformed[] = {u"<rights><users><user id='3' name='Li'></users></rights>", u"", u"no xml",
                                           u"<rights maxID='1'>&unknown;</rights>"};
  for (std::u16string_view text : malformed) {
    PutRights(text);
    const std::string before = RightsOnDisk();
    EXPECT_EQ(database.Load(CString::FromUtf8(kRightsPath)), 0) << text;
    EXPECT_TRUE(database.GetAccounts().empty());
    // Changes parse the file afresh before editing, so they fail on the same damage. Writing from
    // memory instead would replace a damaged but perhaps repairable file with an almost empty one.
    EXPECT_EQ(database.SetLimits(120, 1, 2, 3), 0);
    EXPECT_EQ(database.UpgradePassword(3, u"abc"), 0);
    EXPECT_EQ(RightsOnDisk(), before);
  }

  // A good load, then a damaged file: the memory stays as it was.
  LoadRights(kFullRights);
  // The new text breaks off inside users. The accounts and clients counted below are those of the
  // earlier good load.
  PutRights(u"<rights><users>");
  EXPECT_EQ(database.Load(CString::FromUtf8(kRightsPath)), 0);
  EXPECT_EQ(database.GetAccounts().size(), 2u);
  EXPECT_EQ(database.GetClients().size(), 2u);
}

// A global, because SetLockCheck takes a plain function pointer, which cannot carry a counter of
// its own.
int g_lockChecks = 0;
bool CountedHeldLock() {
  ++g_lockChecks;
  return true;
}

TEST_F(RightsLoad, OperationsAskTheInstalledStoreLockCheck) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase::SetLockCheck(&CountedHeldLock);
  g_lockChecks = 0;
  CRightsDatabase& database = LoadRights(kFullRights);
  database.FindUserById(3);
  database.CheckAccess(3, Ip(10, 0, 0, 1));
  // The check is static and outlives this test, so it is taken out again before later tests run.
  CRightsDatabase::SetLockCheck(nullptr);
#ifdef NDEBUG
  // With NDEBUG the assertions are compiled out together with the call of the predicate, so the
  // counter stays at 0.
  EXPECT_EQ(g_lockChecks, 0);
#else
  EXPECT_GT(g_lockChecks, 3);
#endif
}

using RightsLookup = RightsTest;

TEST_F(RightsLookup, GetMaxIdTakesClientsAndAccountsBelowTheIpClientIds) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = LoadRights(kFullRights);
  CUserRecord ipClient;
  // Above 16777216, so it must not count; otherwise the next account added would get an id in the
  // range of the IP clients' accounts.
  ipClient.m_id = 16777300;
  ipClient.AddSession(16777300, 1, u"10.0.0.1");
  database.GetAccounts().push_back(ipClient);
  // The ids are 3 and 9 for accounts, 7 and 12 for clients. 12 beats the start value 10, while the
  // start value 50 in the next check beats them all.
  EXPECT_EQ(database.GetMaxId(10), 12);
  EXPECT_EQ(database.GetMaxId(50), 50);
}

TEST_F(RightsLookup, NamesIgnoreCaseAndRecordsAreFound) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = LoadRights(kFullRights);
  EXPECT_EQ(database.FindUserIdByName(u"LI"), 3);
  // Ignoring case does not mean ignoring accents: the accented name is a different one.
  EXPECT_EQ(database.FindUserIdByName(u"Lí"), -1);
  EXPECT_EQ(database.FindClientIdByName(u"open"), 12);
  EXPECT_EQ(database.FindClientIdByName(u"closed"), -1);
  EXPECT_EQ(database.FindClientById(7)->m_name, u"Library A");
  EXPECT_EQ(database.FindClientById(8), nullptr);
  EXPECT_EQ(database.FindClientOfUser(3)->m_id, 7);
  EXPECT_EQ(database.FindClientOfUser(4), nullptr);
  EXPECT_TRUE(database.IsSystemAdministrator(9));
  EXPECT_FALSE(database.IsSystemAdministrator(3));
  // Admin is in group 203 and counts for client 12. Li, in group 201, does not count for client 7.
  EXPECT_EQ(database.CountClientAdministrators(12), 1);
  EXPECT_EQ(database.CountClientAdministrators(7), 0);
  EXPECT_TRUE(database.FindUserById(9)->IsAdministrator());
}

TEST_F(RightsLookup, AddressLookupTakesOnlyAccessKindsOneAndFour) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::u16string range = u"<ip start='10.0.0.1' end='10.0.0.9'/>";
  // The ids equal the access kinds, and client 4 stands before client 1 in the list. The result 4
  // therefore shows that list order decides, not the lowest id.
  CRightsDatabase& database =
      LoadRights(RightsText(u"",
                            u"<client id='2' access='2'>" + range + u"</client><client id='3' access='3'>" + range +
                                u"</client><client id='4' access='4'>" + range +
                                u"</client><client id='1' access='1'>" + range + u"</client>",
                            u""));
  EXPECT_EQ(database.FindClientIdForAddress(Ip(10, 0, 0, 1)), 4);
  EXPECT_EQ(database.FindClientIdForAddress(Ip(10, 0, 0, 10)), -1);
  database.GetClients()[2].m_access = 2;
  EXPECT_EQ(database.FindClientIdForAddress(Ip(10, 0, 0, 9)), 1);
}

TEST_F(RightsLookup, CheckAccessByAccessKind) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::u16string range = u"<ip start='10.0.0.1' end='10.0.0.9'/>";
  std::u16string clients;
  std::u16string users;
  // Account 10 + kind belongs to the client whose id and access kind are both kind, so account 13
  // tests kind 3.
  for (int kind = 1; kind <= 5; ++kind) {
    clients += FormatText(u"<client id='%d' access='%d' maxUser='5'>%s</client>", kind, kind, range).str();
    users += FormatText(u"<user id='%d' name='u%d' client='%d' group='201'/>", 10 + kind, kind, kind).str();
  }
  users += u"<user id='20' name='orphan' client='99' group='201'/>";
  std::u16string text = RightsText(u"", clients, users);
  text.insert(text.size() - 9, u"<blacklist><item start='10.0.0.7' end='10.0.0.7'/></blacklist>");
  CRightsDatabase& database = LoadRights(text);
  const uint32_t inside = Ip(10, 0, 0, 2);
  const uint32_t outside = Ip(11, 0, 0, 2);
  const struct {
    int id;
    uint32_t address;
    int result;
  } cases[] = {
      {11, inside, 11},           {11, outside, -202},  // kind 1: only within the ranges
      {12, inside, 12},           {12, outside, 12},    // kind 2: from anywhere
      {13, inside, 13},           {13, outside, -202},  // kind 3: only within
      {14, inside, 14},           {14, outside, 14},    // kind 4: from anywhere
      {15, outside, 15},                                // other kinds: from anywhere
      {20, inside, -202},                               // the client is missing
      {99, inside, -202},                               // no such account
      {11, Ip(10, 0, 0, 7), -50},                       // blacklisted
      {12, Ip(10, 0, 0, 7), -50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(database.CheckAccess(c.id, c.address), c.result) << c.id << " from " << IpToText(c.address);
  }

  // An IP client's account is checked against its own client, which must admit by address.
  for (int clientId = 1; clientId <= 5; ++clientId) {
    // The ids run from 16777217 to 16777221, and the amount above 16777216 is both the client's id
    // and its access kind.
    CUserRecord ipClient;
    ipClient.m_id = 16777216 + clientId;
    ipClient.m_clientId = clientId;
    ipClient.AddSession(ipClient.m_id, clientId, u"10.0.0.2");
    database.GetAccounts().push_back(ipClient);
  }
  // Only kinds 1 and 4 admit these accounts, and only from inside the range. Kind 4 differs most
  // from the table above: account 14 gets in from outside, 16777220 does not. Kinds 2 and 5, open
  // to ordinary accounts from anywhere, refuse an IP client even from inside.
  const struct {
    int id;
    uint32_t address;
    int result;
  } ipCases[] = {
      {16777217, inside, 16777217}, {16777217, outside, -202}, {16777218, inside, -202}, {16777219, inside, -202},
      {16777220, inside, 16777220}, {16777220, outside, -202}, {16777221, inside, -202},
  };
  for (const auto& c : ipCases) EXPECT_EQ(database.CheckAccess(c.id, c.address), c.result) << c.id;
}

using RightsSessions = RightsTest;

TEST_F(RightsSessions, IdleSessionsEndAfterMaxIntervalWithAnAccessLine) {
  CScopedLock hold(&CBookStore::GetLock());
  ScopedTimeZone zone("UTC");
  CDataSource::SetFactory(ConnectionKind::kLocal, [] { return new FakeServerConnection; });
  CDataSource* connection = CDataSource::GetInstance(0);
  connection->Init(u"", u"", 0, u"/program", u"/data");
  orvi::test::TestServerContext server(connection);
  // Ten seconds before the end of a month, so that the sessions open in March and end in April.
  orvi::ScopedFakeClock clock(1301615990);  // 2011-03-31 23:59:50 UTC
  CRightsDatabase& database = LoadRights(RightsText(u"maxInterval='60'", u"<client id='1' access='2' maxUser='9'/>",
                                                    u"<user id='3' name='Li' client='1' group='201'/>"
                                                    u"<user id='4' name='Root' client='1' group='203'/>"
                                                    u"<user id='5' name='Boss' client='1' group='202'/>"));
  // The server context gives the database its connection. Without one, ended sessions would leave
  // no Access line.
  server.Get();
  database.FindUserById(3)->AddSession(3, 1, u"10.0.0.1");
  database.FindUserById(4)->AddSession(4, 2, u"10.0.0.1");
  database.FindUserById(5)->AddSession(5, 3, u"10.0.0.1");
  clock.Advance(1);
  // Session 4 opens one second after session 1, so that one moment can find them at 59 and 60
  // seconds.
  database.FindUserById(3)->AddSession(3, 4, u"10.0.0.1");
  CUserRecord ipClient;
  ipClient.m_id = 16777217;
  ipClient.m_clientId = 1;
  ipClient.AddSession(16777217, 5, u"10.0.0.2");
  database.GetAccounts().push_back(ipClient);
  database.FindUserById(3)->AddSession(3, 6, u"10.0.0.1");
  // Session 6 gets a last access an hour ahead, as happens when the clock is set back. Measured by
  // the difference alone it would stay open for more than an hour.
  database.FindUserById(3)->m_sessions.back().m_lastAccessTime += 3600;  // in the future

  // It is now 00:00:50. Session 1 is idle for 60 seconds, sessions 4 and 5 for 59. FindUserById
  // ends idle sessions before it looks up the account, so no separate call is needed.
  clock.Advance(59);
  CUserRecord* li = database.FindUserById(3);
  ASSERT_EQ(li->m_sessions.size(), 1u) << "60 s idle ends, 59 s survives, a future access ends";
  EXPECT_EQ(li->m_sessions[0].m_sessionNumber, 4);
  EXPECT_EQ(database.FindUserById(16777217)->m_sessions.size(), 1u);

  // Sessions 4 and 5 reach 60 seconds. Li's account stays without sessions because it belongs to
  // rights.xml, while the IP client's account exists only for its session.
  clock.Advance(1);
  EXPECT_TRUE(database.FindUserById(3)->m_sessions.empty());
  EXPECT_EQ(database.FindUserById(16777217), nullptr) << "an emptied IP client's account goes";

  clock.Advance(100000);
  database.ExpireIdleSessions();
  EXPECT_EQ(database.FindUserById(4)->m_sessions.size(), 1u) << "group 203 never expires";
  EXPECT_EQ(database.FindUserById(5)->m_sessions.size(), 1u) << "group 202 never expires";

  // The file is named after the month in which the sessions ended, although they were opened in
  // March.
  const std::string lines = m_fs.GetFile("/data/log/Access-2011-04.log").value_or("");
  // The fields are name, address, log-in, end and the seconds between the last two. Session 6 in
  // the second line shows 59, so the duration is not taken from its last access, which lies in the
  // future. The last line begins with a tab because the IP client's account has no name.
  EXPECT_EQ(lines,
            "Li\t10.0.0.1\t2011-03-31 23:59:50\t2011-04-01 00:00:50\t60\r\n"
            "Li\t10.0.0.1\t2011-03-31 23:59:51\t2011-04-01 00:00:50\t59\r\n"
            "Li\t10.0.0.1\t2011-03-31 23:59:51\t2011-04-01 00:00:51\t60\r\n"
            "\t10.0.0.2\t2011-03-31 23:59:51\t2011-04-01 00:00:51\t60\r\n");
  delete connection;
  // The factory is process-wide; clearing it keeps later tests from being handed this fake.
  CDataSource::SetFactory(ConnectionKind::kLocal, nullptr);
}

using RightsSave = RightsTest;

TEST_F(RightsSave, SetLimitsWritesTheAttributesAndKeepsTheMinimumInterval) {
  CScopedLock hold(&CBookStore::GetLock());
  CDataSource::SetFactory(ConnectionKind::kLocal, [] { return new FakeServerConnection; });
  auto* connection = static_cast<FakeServerConnection*>(CDataSource::GetInstance(0));
  orvi::test::TestServerContext server(connection);
  LoadRights(kFullRights);
  // The first four rows test the floor of 60 seconds with no ceiling, where a copyLimit of 5
  // stays. The others set a ceiling of 10: 15 becomes 10, 10 and 9 stay, and 0 stays 0 because the
  // ceiling applies only to values above 0.
  const struct {
    int maxInterval, copyLimit, ceiling;
    int heldInterval, heldCopyLimit;
  } cases[] = {
      {0, 5, 0, 60, 5},       {-7, 5, 0, 60, 5},      {30, 5, 0, 60, 5},    {61, 5, 0, 61, 5},
      {120, 15, 10, 120, 10}, {120, 10, 10, 120, 10}, {120, 9, 10, 120, 9}, {120, 0, 10, 120, 0},
  };
  for (const auto& c : cases) {
    connection->SetCopyLimitCeiling(c.ceiling);
    // Needed in each round, because the Release below destroys the database together with its
    // pointer to the connection.
    server.Get();
    CRightsDatabase& database = *CRightsDatabase::GetInstance();
    EXPECT_EQ(database.SetLimits(c.maxInterval, 4, c.copyLimit, 6), 1);
    EXPECT_EQ(database.GetMaxInterval(), c.heldInterval);
    EXPECT_EQ(database.GetCopyLimit(), c.heldCopyLimit);
    // What was written reads back, and the rest of the file is kept.
    CRightsDatabase::Release();
    // This new database has no connection yet, so a lowered copyLimit can only have come from the
    // file and not from the ceiling being applied again.
    CRightsDatabase& reloaded = *CRightsDatabase::GetInstance();
    ASSERT_EQ(reloaded.Load(CString::FromUtf8(kRightsPath)), 1);
    EXPECT_EQ(reloaded.GetMaxInterval(), c.heldInterval);
    EXPECT_EQ(reloaded.GetSearchLimit(), 4);
    EXPECT_EQ(reloaded.GetCopyLimit(), c.heldCopyLimit);
    EXPECT_EQ(reloaded.GetCopyTimeLimit(), 6);
    // SetLimits changes only its own four attributes, so the counter, accounts and ranges must
    // come back unchanged.
    EXPECT_EQ(reloaded.GetSessionCounter(), 100);
    EXPECT_EQ(reloaded.GetAccounts().size(), 2u);
    EXPECT_EQ(reloaded.GetClients().at(0).m_ranges.size(), 2u);
  }
  // The byte-order mark of UTF-16LE, which the save has to write in front of the text.
  EXPECT_EQ(m_fs.GetFile(kRightsPath)->substr(0, 2), "\xFF\xFE");
  delete connection;
  CDataSource::SetFactory(ConnectionKind::kLocal, nullptr);
}

class RightsSaveFault : public RightsTest, public ::testing::WithParamInterface<orvi::test::NamedFault> {};

TEST_P(RightsSaveFault, AFailedSaveIsReportedAndTheOldFileStays) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = LoadRights(kFullRights);
  const std::string before = RightsOnDisk();
  // Armed only after the load and after the old bytes are taken, since a fault in opening files
  // would stop both.
  GetParam().arm(m_fs);
  EXPECT_FALSE(database.SaveText(u"<rights/>"));
  // The fault is still in force here and for UpgradePassword below. When opening fails, these two
  // already stop at loading the file and never reach the save.
  EXPECT_EQ(database.SetLimits(300, 1, 2, 3), 0);
  // A failed save sets no limit.
  EXPECT_EQ(database.GetMaxInterval(), 3600);
  EXPECT_EQ(database.GetSearchLimit(), 7);
  EXPECT_EQ(database.GetCopyLimit(), 8);
  EXPECT_EQ(database.GetCopyTimeLimit(), 9);
  EXPECT_EQ(database.UpgradePassword(3, u"abc"), 0);
  // The memory may change only after the file is replaced. Otherwise the new password would work
  // until the next start and then be gone.
  EXPECT_EQ(database.FindUserById(3)->m_password, u"joacmkaepmnannlcnobajlmmpgboljok");
  // Reading the file back needs working calls, so the fault is lifted first.
  m_fs.Heal();
  EXPECT_EQ(RightsOnDisk(), before);
  // After a crash the old text must still be there, so the failed saves may not have left an
  // unsynced replacement in its place.
  m_fs.Crash();
  EXPECT_EQ(RightsOnDisk(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RightsSaveFault,
    ::testing::Values(orvi::test::NamedFault{"write", [](auto& fs) { fs.FailCallsFrom(FsCall::kWrite, 1); }},
                      orvi::test::NamedFault{"sync", [](auto& fs) { fs.FailCallsFrom(FsCall::kSync, 1); }},
                      orvi::test::NamedFault{"rename", [](auto& fs) { fs.FailCallsFrom(FsCall::kRename, 1); }},
                      orvi::test::NamedFault{"open", [](auto& fs) { fs.FailCallsFrom(FsCall::kOpen, 1); }},
                      orvi::test::NamedFault{"full disk",
                                             [](auto& fs) {
                                               // Room for 16 more bytes. Even the shortest text,
                                               // <rights/>, needs 20: two for the byte-order mark
                                               // and 18 for nine UTF-16 characters. With partial
                                               // writes a piece may be stored before the failure,
                                               // and it must not become rights.xml.
                                               fs.SetCapacity(fs.UsedBytes() + 16);
                                               fs.SetPartialWrites(true);
                                             }}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "full disk"
      // becomes "full_disk".
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

TEST_F(RightsSave, UpgradePasswordReplacesTheOldFormWithAHash) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = LoadRights(kFullRights);
  // The password matches but is stored in the old form, the case in which Authenticate sets
  // passwordStale.
  EXPECT_EQ(CheckAccountPassword(database.FindUserById(3)->m_password, u"abc"), PasswordCheck::kMatchStale);
  EXPECT_EQ(database.UpgradePassword(99, u"abc"), 0);
  ASSERT_EQ(database.UpgradePassword(3, u"abc"), 1);
  EXPECT_EQ(CheckAccountPassword(database.FindUserById(3)->m_password, u"abc"), PasswordCheck::kMatch);

  // Starting from an empty database proves that the hash was written to the file and not only set
  // in memory.
  CRightsDatabase::Release();
  CRightsDatabase& reloaded = *CRightsDatabase::GetInstance();
  ASSERT_EQ(reloaded.Load(CString::FromUtf8(kRightsPath)), 1);
  const CUserRecord* li = reloaded.FindUserById(3);
  EXPECT_TRUE(IsHashedPasswordForm(li->m_password));
  EXPECT_EQ(CheckAccountPassword(li->m_password, u"abc"), PasswordCheck::kMatch);
  // The change replaces one attribute of one element: Li's memo is kept, and account 9 still has
  // no password.
  EXPECT_EQ(li->m_memo, u"note");
  EXPECT_EQ(reloaded.FindUserById(9)->m_password, u"");
}

using RightsXml = RightsTest;

TEST_F(RightsXml, WritersGiveTheExactForms) {
  CScopedLock hold(&CBookStore::GetLock());
  ScopedTimeZone zone("UTC");
  CRightsDatabase& database = LoadRights(kFullRights);
  // The index is the position in the list, 1 and 2, not the 99 of the file. Client 12 shows the
  // defaults: empty dates, access 2 and an empty ips element.
  EXPECT_EQ(database.ClientsXml(),
            u"<clients><client id='7' name='Library A' startTime='2001-01-01 08:00:00' endTime='2030-01-01' "
            u"maxUser='5' access='1' index='1' maxImageNumber='11' useImageNumber='3' classify='PMWT:1,2'><ips>"
            u"<ip sub='Main' start='10.0.0.1' end='10.0.0.9' /><ip sub='Annex' start='192.168.1.0' "
            u"end='192.168.1.255' /></ips></client><client id='12' name='Open' startTime='' endTime='' maxUser='2' "
            u"access='2' index='2' maxImageNumber='0' useImageNumber='0' classify=''><ips></ips></client></clients>");
  // createTime is written as a date alone although memory holds it with a time of day, while
  // startTime is written just as the file had it.
  EXPECT_EQ(database.UsersXmlOfClient(7),
            u"<user name='Li' id='3' group='201' client='Library A' user_number='1' startTime='2001-02-03 04:05:06' "
            u"endTime='2031-01-01' createTime='2005-03-04' copyLimit='1' copyTimeLimit='2' classify='c1' "
            u"memo='note' />");
  EXPECT_EQ(database.UsersXmlOfClient(8), u"");
  // Admin has no createTime in the file, so the default date appears.
  EXPECT_NE(database.UsersXmlOfClient(12).Find(u"createTime='2010-01-01'"), -1);

  orvi::ScopedFakeClock clock(1301615990);
  database.FindUserById(3)->AddSession(3, 101, u"10.0.0.2");
  database.FindUserById(9)->AddSession(9, 102, u"127.0.0.1");
  // No client has the id 55. The session must still be listed, with an empty client, instead of
  // being dropped.
  database.GetAccounts()[1].m_clientId = 55;
  EXPECT_EQ(database.OnlineUsersXml(),
            u"<users><user name='Li' actual_name='' sub='' id='3' ip='10.0.0.2' type = '普通用戶' client='Library A' "
            u"log_time='2011-03-31 23:59:50' access_time='2011-03-31 23:59:50' email='' index='0' session='101' />"
            u"<user name='Admin' actual_name='' sub='' id='9' ip='127.0.0.1' type = '系統管理員' client='' "
            u"log_time='2011-03-31 23:59:50' access_time='2011-03-31 23:59:50' email='' index='0' session='102' />"
            u"</users>");
}

TEST_F(RightsXml, HostileValuesGiveWellFormedXmlThatReadsBack) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = LoadRights(kFullRights);
  // Holds both kinds of quotes, markup characters, white space, two control characters that XML
  // 1.0 forbids and a ready-made entity. That entity is plain text here and must be escaped once
  // more, or it would read back as a lone ampersand.
  const CString hostile(u"O'Brien \"<&>\" ' \t\r\n\x01\x1F&amp; end");
  // The values are set in memory and not through the file, so nothing has filtered or normalised
  // them before the writers see them.
  CClientRecord& client = database.GetClients()[0];
  client.m_name = hostile;
  client.m_startTime = hostile;
  client.m_endTime = hostile;
  client.m_classify = hostile;
  for (CIpRange& range : client.m_ranges) range.m_sub = hostile;
  CUserRecord& user = *database.FindUserById(3);
  user.m_name = hostile;
  user.m_startTime = hostile;
  user.m_endTime = hostile;
  user.m_classify = hostile;
  user.m_memo = hostile;
  user.AddSession(3, 5, u"10.0.0.1");

  // Covers the lists of the database as well as the writers of single records. ToXml of the
  // account takes the client's name as an argument, which is hostile here too.
  const CString outputs[] = {database.ClientsXml(), database.UsersXmlOfClient(7), database.OnlineUsersXml(),
                             client.ToXml(1),       client.IpRangesXml(),         client.m_ranges[0].ToXml(),
                             user.ToXml(hostile)};
  // The two forbidden characters each become U+FFFD. Tab, CR and LF must come back exactly, so
  // they have to be written as character references: a parser turns raw ones inside an attribute
  // into spaces.
  const std::u16string expected = u"O'Brien \"<&>\" ' \t\r\n\uFFFD\uFFFD&amp; end";
  for (const CString& xml : outputs) {
    EXPECT_TRUE(IsWellFormedXml(xml));
    // Some of the outputs are bare elements or lists without a root, so a root is put around them
    // for parsing.
    CXmlDocumentPtr document = CXmlDocument::ParseText(u"<r>" + xml.str() + u"</r>");
    ASSERT_TRUE(document);
    // Selects by a part of the value that contains no quote, which keeps the XPath literal simple.
    const std::vector<CXmlNode> values = document->SelectNodes(u"//@*[contains(., 'Brien')]");
    // Without this check, an output that lost the value altogether would pass, because the loop
    // below would have nothing to compare.
    EXPECT_FALSE(values.empty()) << xml;
    for (const CXmlNode& attribute : values) EXPECT_EQ(attribute.GetText().str(), expected);
  }
}

}  // namespace
