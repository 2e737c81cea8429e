/*
 * Checks how the rights database behaves when accounts, clients and address ranges are added,
 * changed and removed. The tests load kAccountRights through the fixture, call operations on the
 * database and compare the return code with the records in memory and the XML saved on disk. Two
 * table-driven tests run operations that have to be refused and compare file and memory before and
 * after, so a change that reaches only one of them is noticed. Each test holds the store lock for
 * its whole body, because the database methods assert it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/date_time_text.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/xml_document.h"
#include "service/library/book_store.h"
#include "service/server/account_password.h"
#include "service/server/rights_database.h"
#include "service/server/server_test_fixture.h"
#include "service/server/session_token.h"

namespace {

using orvi::test::ConnectedRightsTest;
using orvi::test::FsCall;

using orvi::test::Ip;
constexpr uint32_t kInside = Ip(10, 0, 0, 2);

// maxID 40, a client 45 and accounts up to 41: the next id is 46.
constexpr char16_t kAccountRights[] =
    uR"(<rights SessionID="100" maxID="40" maxInterval="60">
<clients>
<client id="45" name="Library" access="1" maxUser="5" useImageNumber="4">
<ip sub="Main" start="10.0.0.1" end="10.0.0.9"/>
</client>
<client id="7" name="Open" access="2" maxUser="5"/>
</clients>
<users>
<user id="41" client="45" name="Zhang" group="201" user_number="1"/>
<user id="3" client="7" name="Admin" group="203" user_number="1"/>
<user id="5" client="7" name="Public" group="204" user_number="3"/>
</users>
</rights>)";

// Everything the database holds, as one text.
std::string Snapshot(CRightsDatabase& database) {
  // The calling tests already hold this lock, so it has to allow a second entry by the same
  // thread. AddNamed relies on the same.
  CScopedLock hold(&CBookStore::GetLock());
  CString text = FormatText(u"maxID=%d counter=%d ", database.GetMaxID(), database.GetSessionCounter());
  text += database.ClientsXml();
  for (const CUserRecord& user : database.GetAccounts()) {
    // Password, client id and session count are added next to ToXml, so a difference in them shows
    // whatever ToXml writes. Sessions enter only by their number: one session exchanged for
    // another would go unnoticed.
    text += user.ToXml(u"") + FormatText(u" password=%s client=%d sessions=%d", user.m_password, user.m_clientId,
                                         static_cast<int>(user.m_sessions.size()));
  }
  return text.ToUtf8();
}

// The names of the element's attributes in document order.
std::vector<std::string> AttributeNames(const CXmlNode& element) {
  std::vector<std::string> names;
  for (const CXmlNode& attribute : element.SelectNodes(u"@*")) names.push_back(attribute.GetName().ToUtf8());
  return names;
}

// Gives the tests a common starting file, a parsed view of the saved file and a short way to add
// an account to client 45. SavedDocument parses the bytes on disk anew on each call, so it shows
// what was saved and not what the database holds in memory.
class RightsAccounts : public ConnectedRightsTest {
 protected:
  CRightsDatabase& Load() { return LoadRights(kAccountRights); }
  CXmlDocumentPtr SavedDocument() {
    const std::string bytes = RightsOnDisk();
    return CXmlDocument::ParseBytes(bytes.data(), bytes.size());
  }
  // Works on the instance itself, so Load has to come first. It returns the new id or a status
  // code; the defaults, group 201 with one user, are a pair that AddUser accepts.
  int AddNamed(const CString& name, int group = 201, int userNumber = 1) {
    CScopedLock hold(&CBookStore::GetLock());
    return CRightsDatabase::GetInstance()->AddUser(name, u"pw", group, userNumber, 0, 0, u"", 45, u"", u"", u"");
  }
};

// The rows run in order against one database and build on each other: " Li " becomes account 46
// under the name Li, which is why LI is refused in the next row. Refused rows use up no id, so the
// five accepted ones get 46 to 50 without a gap.
TEST_F(RightsAccounts, AddUserCodes) {
  CScopedLock hold(&CBookStore::GetLock());
  Load();
  // These names lie on both sides of the length limit, which goes by bytes: 40 letters and 19 Han
  // characters (38 bytes) are refused, while 18 Han characters (36 bytes) pass.
  const std::u16string tooLong(41, u'a');
  const std::u16string fortyChars(40, u'a');
  const std::u16string nineteenHan(19, u'中');  // 38 bytes in GBK: a token could not carry it
  const std::u16string eighteenHan(18, u'中');
  const struct {
    std::u16string name;
    // Which userNumber is allowed depends on the group: the rows show 201 refusing 0 and 2 but
    // taking 1, 203 refusing 2, 204 refusing 0 but taking 2, and 206 taking 9.
    int group, userNumber;
    int expected;
  } cases[] = {
      {u"", 201, 1, status::kUserNameEmpty},
      {u" \t\r\n", 201, 1, status::kUserNameEmpty},
      {u"Li Wei", 201, 1, status::kUserNameEmpty},
      {u"Li\x01", 201, 1, status::kUserNameEmpty},
      {tooLong, 201, 1, status::kUserNameEmpty},
      {fortyChars, 201, 1, status::kUserNameEmpty},
      {nineteenHan, 201, 1, status::kUserNameEmpty},
      {u"กข", 201, 1, status::kUserNameEmpty},  // not in the ANSI code page
      {u"New", 201, 2, status::kBadUserCount},
      {u"New", 201, 0, status::kBadUserCount},
      {u"New", 204, 0, status::kBadUserCount},
      {u"New", 203, 2, status::kBadUserCount},
      {u"zhang", 201, 1, status::kUserNameInUse},
      {kSharedAccountName, 201, 1, status::kUserNameInUse},
      {u" Li ", 201, 1, 46},
      {u"LI", 201, 1, status::kUserNameInUse},
      {u"Crowd", 204, 2, 47},
      {u"Testers", 206, 9, 48},
      {eighteenHan, 201, 1, 49},
      {u"\r\nTabbed\t", 202, 1, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddNamed(c.name, c.group, c.userNumber), c.expected) << CString(c.name).ToUtf8();
  }
  CRightsDatabase& database = *CRightsDatabase::GetInstance();
  // Names are stored trimmed. Blanks, tabs and line breaks around a name are dropped, while a
  // blank inside one, as in Li Wei, is refused.
  EXPECT_EQ(database.FindUserById(46)->m_name, u"Li");
  EXPECT_EQ(database.FindUserById(50)->m_name, u"Tabbed");
  // maxID rises from 40 to 50 although only five accounts were added, because the first new id had
  // to come after client 45.
  EXPECT_EQ(database.GetMaxID(), 50);
}

TEST_F(RightsAccounts, AddUserWritesTheAttributesInOrderAndTheRecord) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  // The ceiling of 10 cuts the copy limit of 15 passed below, so both the file and the record have
  // to hold 10.
  m_connection->SetCopyLimitCeiling(10);
  ASSERT_EQ(database.AddUser(u" Li ", u"pw", 201, 1, 15, 6, u"PMWT:1", 45, u"2011-01-01 00:00:00", u"2012-01-01",
                             u"O'Brien <&>"),
            46);
  CXmlDocumentPtr saved = SavedDocument();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->GetDocumentElement().GetAttribute(u"maxID"), u"46");
  // A new account is appended to the users element, so last() picks it.
  const CXmlNode element = saved->SelectSingleNode(u"//users/user[last()]");
  EXPECT_EQ(AttributeNames(element),
            (std::vector<std::string>{"id", "client", "name", "password", "group", "user_number", "copyLimit",
                                      "copyTimeLimit", "classify", "createTime", "startTime", "endTime", "memo"}));
  const struct {
    const char16_t* name;
    const char16_t* value;
  } values[] = {{u"id", u"46"},
                {u"client", u"45"},
                {u"name", u"Li"},
                {u"group", u"201"},
                {u"user_number", u"1"},
                {u"copyLimit", u"10"},
                {u"copyTimeLimit", u"6"},
                {u"classify", u"PMWT:1"},
                {u"createTime", u"2011-03-31"},
                {u"startTime", u"2011-01-01 00:00:00"},
                {u"endTime", u"2012-01-01"},
                {u"memo", u"O'Brien <&>"}};
  for (const auto& v : values) EXPECT_EQ(element.GetAttribute(v.name), v.value) << CString(v.name).ToUtf8();
  // The password is left out of the table above because it is stored hashed. It is tested by
  // matching the clear text against the stored form, and memory must hold the same stored text as
  // the file.
  const CString stored = element.GetAttribute(u"password");
  EXPECT_TRUE(IsHashedPasswordForm(stored));
  EXPECT_EQ(CheckAccountPassword(stored, u"pw"), PasswordCheck::kMatch);

  const CUserRecord& user = database.GetAccounts().back();
  EXPECT_EQ(user.m_id, 46);
  EXPECT_EQ(user.m_name, u"Li");
  EXPECT_EQ(user.m_password, stored);
  EXPECT_EQ(user.m_copyLimit, 10);
  // The file keeps only the day, 2011-03-31, while the record holds the full current time. After a
  // reload the record would show 23:59:59 of that day, as ReadCreateTime sets it.
  EXPECT_EQ(user.m_createTime, kTestNow);
  EXPECT_TRUE(user.m_sessions.empty());
  // Logging in as li shows that case does not count in the name. The address lies in the client's
  // range and the test date in the account's validity, so neither can cause a refusal.
  EXPECT_EQ(database.Authenticate(u"li", u"pw", kInside, 201), 46);

  // The next client takes the next id of the same series.
  EXPECT_EQ(database.AddClient(u"Branch", 3, 4, u"", u"", 0, u""), 47);
  // GetMaxId starts from the number passed in and raises it to the highest account or client id
  // held, so 47 shows that neither the counter nor a record is beyond the new client.
  EXPECT_EQ(database.GetMaxId(database.GetMaxID()), 47);
}

TEST_F(RightsAccounts, AddClientAndModifyClientWriteTheirAttributes) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  ASSERT_EQ(database.AddClient(u"Branch", 3, 4, u"2011-01-01 08:00:00", u"2020-01-01", 12, u"PMWT:2"), 46);
  CXmlNode element = SavedDocument()->SelectSingleNode(u"//clients/client[@id = '46']");
  EXPECT_EQ(AttributeNames(element), (std::vector<std::string>{"id", "name", "maxUser", "access", "endTime",
                                                               "startTime", "maxImageNumber", "classify"}));
  // A new client starts without address ranges; AddIpRange adds them afterwards.
  EXPECT_FALSE(element.GetFirstChild());
  const CClientRecord* client = database.FindClientById(46);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->m_name, u"Branch");
  EXPECT_EQ(client->m_access, 4);
  EXPECT_EQ(client->m_endTime, u"2020-01-01");
  // AddClient reports a refusal as -1, not as 0 like ModifyClient. BRANCH clashes with Branch
  // because case is ignored.
  EXPECT_EQ(database.AddClient(u"BRANCH", 3, 4, u"", u"", 0, u""), -1);

  ASSERT_EQ(database.ModifyClient(45, u"Open", 9, 3, u"s", u"e", 2, u"c"), 1) << "the name is not checked";
  element = SavedDocument()->SelectSingleNode(u"//clients/client[@id = '45']");
  // Attributes already in the file keep their places, here access before maxUser, and the missing
  // ones are appended. The order therefore differs from that of the new client above.
  EXPECT_EQ(AttributeNames(element), (std::vector<std::string>{"id", "name", "access", "maxUser", "useImageNumber",
                                                               "endTime", "startTime", "maxImageNumber", "classify"}));
  client = database.FindClientById(45);
  EXPECT_EQ(client->m_maxUser, 9);
  EXPECT_EQ(client->m_access, 3);
  // ModifyClient has no argument for useImageNumber or for the ranges, so both have to survive the
  // change.
  EXPECT_EQ(client->m_useImageNumber, 4);
  ASSERT_EQ(client->m_ranges.size(), 1u);
  EXPECT_EQ(client->m_ranges[0].m_sub, u"Main");
}

TEST_F(RightsAccounts, ChangesOfAnAccount) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  // The accounts in kAccountRights have no password, so one has to be set before a log-in can
  // succeed.
  ASSERT_EQ(database.SetPassword(41, u"new"), 1);
  EXPECT_EQ(database.Authenticate(u"Zhang", u"new", kInside, 201), 41);
  EXPECT_EQ(database.Authenticate(u"Zhang", u"pw", kInside, 201), status::kWrongPassword);

  // The test clock stands at 2011-03-31, one day before this start, so even the right password is
  // refused. The empty texts set afterwards lift both bounds again.
  ASSERT_EQ(database.SetValidity(41, u"2011-04-01 00:00:00", u""), 1);
  EXPECT_EQ(database.Authenticate(u"Zhang", u"new", kInside, 201), status::kOutsideDateRange);
  ASSERT_EQ(database.SetValidity(41, u"", u""), 1);

  m_connection->SetCopyLimitCeiling(10);
  EXPECT_EQ(database.SetUserInfo(41, 3, 1, 1, u"", u""), 0) << "group 201 holds one session";
  // Group 204 may hold several sessions, so the 3 refused for account 41 is accepted here. The
  // copy limit of 20 comes down to the ceiling of 10, while the time limit of 7 is kept as passed.
  ASSERT_EQ(database.SetUserInfo(5, 3, 20, 7, u"PMWT:3", u"memo"), 1);
  const CUserRecord* user = database.FindUserById(5);
  EXPECT_EQ(user->m_userNumber, 3);
  EXPECT_EQ(user->m_copyLimit, 10);
  EXPECT_EQ(user->m_copyTimeLimit, 7);
  EXPECT_EQ(user->m_classify, u"PMWT:3");
  EXPECT_EQ(user->m_memo, u"memo");
  const CXmlNode element = SavedDocument()->SelectSingleNode(u"//user[@id = '5']");
  EXPECT_EQ(element.GetAttribute(u"copyLimit"), u"10");
  EXPECT_EQ(element.GetAttribute(u"memo"), u"memo");

  ASSERT_EQ(database.RenameUser(41, u" Zhou "), 1);
  EXPECT_EQ(database.FindUserById(41)->m_name, u"Zhou");
  EXPECT_EQ(SavedDocument()->SelectSingleNode(u"//user[@id = '41']").GetAttribute(u"name"), u"Zhou");
  // The search for a clash has to leave out the account being renamed, or a change of capitals
  // alone would be refused.
  EXPECT_EQ(database.RenameUser(41, u"ZHOU"), 1) << "its own name in other capitals";
  EXPECT_EQ(database.FindUserIdByName(u"zhou"), 41);
}

TEST_F(RightsAccounts, RangesAreAddedOnceAndDeletedByTheirExactTexts) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  EXPECT_EQ(database.AddIpRange(7, u"Hall", u"10.0.0.1", u"10.0.0.9"), 1);
  // A range is identified by its start and end, not by its sub: the same numbers under another sub
  // are refused, and the first entry keeps its name.
  EXPECT_EQ(database.AddIpRange(7, u"Other", u"10.0.0.1", u"10.0.0.9"), 0);
  ASSERT_EQ(database.FindClientById(7)->m_ranges.size(), 1u);
  EXPECT_EQ(database.FindClientById(7)->m_ranges[0].m_sub, u"Hall");
  // Start and end may be equal, which gives a range of a single address.
  EXPECT_EQ(database.AddIpRange(7, u"One", u"10.0.1.5", u"10.0.1.5"), 1);
  EXPECT_TRUE(database.FindClientById(7)->ContainsAddress(Ip(10, 0, 1, 5)));
  EXPECT_EQ(SavedDocument()->SelectNodes(u"//client[@id = '7']/ip").size(), 2u);

  EXPECT_EQ(database.DeleteIpRange(7, u"10.0.0.01", u"10.0.0.9"), 0);
  EXPECT_EQ(database.DeleteIpRange(7, u"10.0.0.1", u"10.0.0.9"), 1);
  EXPECT_EQ(database.DeleteIpRange(7, u"10.0.0.1", u"10.0.0.9"), 0);
  ASSERT_EQ(database.FindClientById(7)->m_ranges.size(), 1u);
  EXPECT_FALSE(database.FindClientById(7)->ContainsAddress(Ip(10, 0, 0, 2)));
}

TEST_F(RightsAccounts, ARangeIsReplacedInPlaceAndNeverOntoAnotherRange) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  ASSERT_EQ(database.AddIpRange(45, u"Annex", u"10.0.2.1", u"10.0.2.9"), 1);
  const std::string file = RightsOnDisk();
  // Client 45 already holds these numbers under Main, so Annex may not move onto them, and the
  // file must stay byte for byte the same. A range may keep its own numbers, as the next
  // replacement shows.
  EXPECT_EQ(database.ReplaceIpRange(45, u"10.0.2.1", u"10.0.2.9", u"Annex", u"10.0.0.1", u"10.0.0.9"), 0);
  EXPECT_EQ(RightsOnDisk(), file);

  // The same numbers under a new sub-unit, then new numbers: the first range stays first.
  ASSERT_EQ(database.ReplaceIpRange(45, u"10.0.0.1", u"10.0.0.9", u"Hall", u"10.0.0.1", u"10.0.0.9"), 1);
  ASSERT_EQ(database.ReplaceIpRange(45, u"10.0.0.1", u"10.0.0.9", u"Hall", u"10.0.0.10", u"10.0.0.20"), 1);
  // Hall still comes before Annex; deleting the range and adding it again would have turned the
  // two round. The saved file has to show the same order.
  EXPECT_EQ(database.FindClientById(45)->IpRangesXml(),
            u"<ips><ip sub='Hall' start='10.0.0.10' end='10.0.0.20' />"
            u"<ip sub='Annex' start='10.0.2.1' end='10.0.2.9' /></ips>");
  const CXmlDocumentPtr saved = SavedDocument();
  const std::vector<CXmlNode> ips = saved->SelectNodes(u"//client[@id = '45']/ip");
  ASSERT_EQ(ips.size(), 2u);
  EXPECT_EQ(ips[0].GetAttribute(u"start"), u"10.0.0.10");
  EXPECT_EQ(ips[0].GetAttribute(u"sub"), u"Hall");
  EXPECT_FALSE(database.FindClientById(45)->ContainsAddress(Ip(10, 0, 0, 2)));
}

// Here the arguments cause the refusal while the file itself is healthy. AddUser answers with a
// status code, AddClient with -1 and the other operations with 0. Since no row may change
// anything, the rows share one loaded database and do not depend on their order.
TEST_F(RightsAccounts, EveryRefusalLeavesTheFileAndTheMemoryAsTheyWere) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::u16string nineteenHan(19, u'中');
  const struct {
    const char* what;
    // Each lambda has its own type, and one captures nineteenHan, so std::function gives the rows
    // a common one.
    std::function<int(CRightsDatabase&)> run;
    int expected;
  } cases[] = {
      {"empty name", [](auto& d) { return Held(d).AddUser(u" ", u"", 201, 1, 0, 0, u"", 45, u"", u"", u""); },
       status::kUserNameEmpty},
      {"long name", [&](auto& d) { return Held(d).AddUser(nineteenHan, u"", 201, 1, 0, 0, u"", 45, u"", u"", u""); },
       status::kUserNameEmpty},
      {"user_number", [](auto& d) { return Held(d).AddUser(u"New", u"", 201, 2, 0, 0, u"", 45, u"", u"", u""); },
       status::kBadUserCount},
      {"name in use", [](auto& d) { return Held(d).AddUser(u"ADMIN", u"", 201, 1, 0, 0, u"", 45, u"", u"", u""); },
       status::kUserNameInUse},
      {"delete unknown", [](auto& d) { return Held(d).DeleteUser(99); }, 0},
      {"password unknown", [](auto& d) { return Held(d).SetPassword(99, u"x"); }, 0},
      {"validity unknown", [](auto& d) { return Held(d).SetValidity(99, u"", u""); }, 0},
      {"info unknown", [](auto& d) { return Held(d).SetUserInfo(99, 1, 0, 0, u"", u""); }, 0},
      {"info user_number", [](auto& d) { return Held(d).SetUserInfo(41, 3, 0, 0, u"", u""); }, 0},
      {"info user_number 0", [](auto& d) { return Held(d).SetUserInfo(5, 0, 0, 0, u"", u""); }, 0},
      {"rename onto another", [](auto& d) { return Held(d).RenameUser(41, u"admin"); }, 0},
      {"rename empty", [](auto& d) { return Held(d).RenameUser(41, u" \t"); }, 0},
      {"rename inner blank", [](auto& d) { return Held(d).RenameUser(41, u"Li Wei"); }, 0},
      {"rename shared", [](auto& d) { return Held(d).RenameUser(41, kSharedAccountName); }, 0},
      {"rename unknown", [](auto& d) { return Held(d).RenameUser(99, u"Free"); }, 0},
      {"client name in use", [](auto& d) { return Held(d).AddClient(u"open", 1, 1, u"", u"", 0, u""); }, -1},
      {"modify unknown client", [](auto& d) { return Held(d).ModifyClient(99, u"X", 1, 1, u"", u"", 0, u""); }, 0},
      {"delete unknown client", [](auto& d) { return Held(d).DeleteClient(99); }, 0},
      {"range of unknown client", [](auto& d) { return Held(d).AddIpRange(99, u"", u"1.1.1.1", u"1.1.1.2"); }, 0},
      {"range present", [](auto& d) { return Held(d).AddIpRange(45, u"Again", u"10.0.0.1", u"10.0.0.9"); }, 0},
      {"range letter", [](auto& d) { return Held(d).AddIpRange(45, u"", u"10.0.0.x", u"10.0.0.9"); }, 0},
      {"range oversized", [](auto& d) { return Held(d).AddIpRange(45, u"", u"10.0.0.1", u"10.0.0.300"); }, 0},
      {"range reversed", [](auto& d) { return Held(d).AddIpRange(45, u"", u"10.0.0.9", u"10.0.0.1"); }, 0},
      {"range blank", [](auto& d) { return Held(d).AddIpRange(45, u"", u" 10.0.1.1", u"10.0.1.9"); }, 0},
      {"range leading zero", [](auto& d) { return Held(d).AddIpRange(45, u"", u"10.0.1.01", u"10.0.1.9"); }, 0},
      {"range three numbers", [](auto& d) { return Held(d).AddIpRange(45, u"", u"10.0.1", u"10.0.1.9"); }, 0},
      {"delete range other text", [](auto& d) { return Held(d).DeleteIpRange(45, u"10.0.0.1 ", u"10.0.0.9"); }, 0},
      {"delete range of unknown client", [](auto& d) { return Held(d).DeleteIpRange(99, u"10.0.0.1", u"10.0.0.9"); },
       0},
      {"delete range not held", [](auto& d) { return Held(d).DeleteIpRange(7, u"10.0.0.1", u"10.0.0.9"); }, 0},
      {"replace range of unknown client",
       [](auto& d) { return Held(d).ReplaceIpRange(99, u"10.0.0.1", u"10.0.0.9", u"", u"1.1.1.1", u"1.1.1.2"); }, 0},
      {"replace range not held",
       [](auto& d) { return Held(d).ReplaceIpRange(45, u"10.0.0.1", u"10.0.0.8", u"", u"1.1.1.1", u"1.1.1.2"); }, 0},
      {"replace range by reversed",
       [](auto& d) { return Held(d).ReplaceIpRange(45, u"10.0.0.1", u"10.0.0.9", u"", u"1.1.1.2", u"1.1.1.1"); }, 0},
      {"replace range by leading zero",
       [](auto& d) { return Held(d).ReplaceIpRange(45, u"10.0.0.1", u"10.0.0.9", u"", u"1.1.1.01", u"1.1.1.2"); }, 0},
  };
  CRightsDatabase& database = Load();
  // An open session on account 41 gives Snapshot a session count of 1, so a refused call that
  // ended sessions would be noticed.
  database.FindUserById(41)->AddSession(41, 7, u"10.0.0.2");
  for (const auto& c : cases) {
    // Both baselines are taken anew for each row, so one row that changes something does not make
    // the following rows fail too.
    const std::string file = RightsOnDisk();
    const std::string memory = Snapshot(database);
    EXPECT_EQ(c.run(database), c.expected) << c.what;
    EXPECT_EQ(RightsOnDisk(), file) << c.what;
    EXPECT_EQ(Snapshot(database), memory) << c.what;
  }
}

// Operations that would succeed, each refused by its file: missing, damaged, without the
// element to change, or failing to save.
TEST_F(RightsAccounts, AFileThatCannotBeChangedRefusesEveryOperation) {
  CScopedLock hold(&CBookStore::GetLock());
  const struct {
    const char* what;
    std::function<int(CRightsDatabase&)> run;
    // The code expected when the file cannot be read, changed or saved; it is the same for an
    // operation in each of the states below.
    int refused;
  } operations[] = {
      {"AddUser", [](auto& d) { return Held(d).AddUser(u"New", u"pw", 201, 1, 0, 0, u"", 45, u"", u"", u""); },
       status::kXmlDamaged},
      {"DeleteUser", [](auto& d) { return Held(d).DeleteUser(41); }, 0},
      {"SetPassword", [](auto& d) { return Held(d).SetPassword(41, u"x"); }, 0},
      {"SetValidity", [](auto& d) { return Held(d).SetValidity(41, u"", u"2030-01-01"); }, 0},
      {"SetUserInfo", [](auto& d) { return Held(d).SetUserInfo(5, 2, 0, 0, u"", u""); }, 0},
      {"RenameUser", [](auto& d) { return Held(d).RenameUser(41, u"Zhou"); }, 0},
      {"AddClient", [](auto& d) { return Held(d).AddClient(u"Branch", 1, 1, u"", u"", 0, u""); }, -1},
      {"ModifyClient", [](auto& d) { return Held(d).ModifyClient(45, u"Library", 6, 1, u"", u"", 0, u""); }, 0},
      {"DeleteClient", [](auto& d) { return Held(d).DeleteClient(45); }, 0},
      {"AddIpRange", [](auto& d) { return Held(d).AddIpRange(45, u"", u"10.0.1.1", u"10.0.1.9"); }, 0},
      {"DeleteIpRange", [](auto& d) { return Held(d).DeleteIpRange(45, u"10.0.0.1", u"10.0.0.9"); }, 0},
      {"ReplaceIpRange",
       [](auto& d) { return Held(d).ReplaceIpRange(45, u"10.0.0.1", u"10.0.0.9", u"", u"10.0.1.1", u"10.0.1.9"); }, 0},
  };
  // What the file is changed into before each operation (the memory keeps the full load):
  // no "clients" and "users" elements, and the elements of accounts 41 and 5 renamed.
  std::u16string withoutElements(kAccountRights);
  for (const std::u16string_view tag :
       {u"<clients>", u"</clients>", u"<users>", u"</users>", u"<user id=\"41\"", u"<user id=\"5\""}) {
    // Puts an x before the element name: after the < of an opening tag, so <clients> becomes
    // <xclients>, and after the </ of a closing one, so </clients> becomes </xclients>. Both ends
    // change alike and the two user elements close themselves, so the text still parses and only
    // the search for the elements fails.
    withoutElements.insert(withoutElements.find(tag) + (tag[1] == u'/' ? 2 : 1), 1, u'x');
  }
  const struct {
    const char* what;
    std::function<void()> arm;
  } states[] = {
      {"missing", [this] { m_fs.Delete(orvi::test::kRightsPath); }},
      {"damaged", [this] { PutRights(u"<rights><users>"); }},
      {"without elements", [&] { PutRights(withoutElements); }},
      {"save fails", [this] { m_fs.FailCallsFrom(FsCall::kRename, 1); }},
      {"disk full",
       [this] {
         // Leaves room for just 16 more bytes, and with partial writes a save can stop midway. The
         // old file has to survive a new one that was only half written.
         m_fs.SetCapacity(m_fs.UsedBytes() + 16);
         m_fs.SetPartialWrites(true);
       }},
  };
  for (const auto& state : states) {
    for (const auto& operation : operations) {
      // The order matters. Release drops the old instance, whose open sessions a reload would
      // carry over, and Heal lifts the faults of the previous round so that Load works on a good
      // file. The state is armed only after the load, so the operation finds its records in memory
      // and fails at the file.
      CRightsDatabase::Release();
      m_fs.Heal();
      CRightsDatabase& database = Load();
      database.FindUserById(41)->AddSession(41, 7, u"10.0.0.2");
      state.arm();
      // The baseline is the file as the state left it, even if missing or damaged: a refused
      // operation may not repair or recreate it.
      const std::string file = RightsOnDisk();
      const std::string memory = Snapshot(database);
      EXPECT_EQ(operation.run(database), operation.refused) << operation.what << ", file " << state.what;
      m_fs.Heal();
      EXPECT_EQ(RightsOnDisk(), file) << operation.what << ", file " << state.what;
      EXPECT_EQ(Snapshot(database), memory) << operation.what << ", file " << state.what;
    }
  }
}

TEST_F(RightsAccounts, DeleteUserEndsItsSessionsWithoutAnAccessLine) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  m_connection->SetSessionLimit(10);
  ASSERT_EQ(database.SetPassword(41, u"pw"), 1);
  ASSERT_EQ(database.Authenticate(u"Zhang", u"pw", kInside, 201), 41);
  const int session = database.OpenSession(41, kInside, 201);
  ASSERT_GT(session, 0);
  // The token is built from name, id, session number and address, so the same one can be tried
  // before and after the deletion.
  const CString token = MakeSessionToken(u"Zhang", 41, session, kInside);
  int number = 0;
  ASSERT_EQ(ValidateSession(database, token, kInside, number), 41);

  EXPECT_EQ(database.DeleteUser(41), 1);
  EXPECT_EQ(database.FindUserById(41), nullptr);
  EXPECT_FALSE(SavedDocument()->SelectSingleNode(u"//user[@id = '41']"));
  EXPECT_EQ(ValidateSession(database, token, kInside, number), status::kBadParameter)
      << "its next request finds no account";
  EXPECT_EQ(database.Authenticate(u"Zhang", u"pw", kInside, 201), status::kUserNotFound);
  EXPECT_EQ(LogFile("Access-2011-03.log"), "");
}

TEST_F(RightsAccounts, RenamingOrRemovingEndsWhatTokensAndLogInsReach) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& database = Load();
  m_connection->SetSessionLimit(10);
  ASSERT_EQ(database.SetPassword(3, u"pw"), 1);
  // Client 7 has no ranges, but its access of 2 does not ask for one, so the address is accepted.
  const int session = database.OpenSession(3, kInside, 203);
  const CString token = MakeSessionToken(u"Admin", 3, session, kInside);
  int number = 0;
  ASSERT_EQ(ValidateSession(database, token, kInside, number), 3);
  ASSERT_EQ(database.RenameUser(3, u"Root"), 1);
  EXPECT_EQ(ValidateSession(database, token, kInside, number), status::kBadParameter) << "a token of the old name";
  // The session lives on under the new name: with the same session number, a token for Root is
  // accepted where the one for Admin was refused.
  EXPECT_EQ(ValidateSession(database, MakeSessionToken(u"Root", 3, session, kInside), kInside, number), 3);

  // Without its client an account can no longer log in, and its requests carry no account.
  ASSERT_EQ(database.DeleteClient(7), 1);
  EXPECT_EQ(database.FindClientById(7), nullptr);
  // Deleting a client leaves its accounts in place. They are cut off because their client can no
  // longer be found, and the session opened earlier does not help them.
  EXPECT_NE(database.FindUserById(3), nullptr);
  EXPECT_EQ(database.Authenticate(u"Root", u"pw", kInside, 203), status::kBadParameter);
  EXPECT_EQ(ValidateSession(database, MakeSessionToken(u"Root", 3, session, kInside), kInside, number),
            status::kBadParameter);
}

}  // namespace
