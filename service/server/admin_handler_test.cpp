/*
 * Sends administration requests as text from accounts with different rights and compares the exact
 * answers, then checks the state behind them. That state is the sessions and ranges in memory and
 * the bytes of rights.xml and the store files. Refusals and failures are tested in pairs with a
 * snapshot: take StoreAndRights, make a file call fail, send the request, heal the file system,
 * and compare. Steps within a test build on each other, since sessions, limits, databases and
 * ranges carry over from one request to the next.
 */
#include "service/server/admin_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/letter_hex.h"
#include "common/scoped_lock.h"
#include "service/library/book_database_set.h"
#include "service/library/book_store.h"
#include "service/library/library_files_for_tests.h"
#include "service/server/admin_access.h"
#include "service/server/admin_handler_fixture.h"
#include "service/server/rights_database.h"

namespace {

using orvi::test::FsCall;
using orvi::test::SelectValues;
using Texts = std::vector<CString>;

// Expected when the log-out list reaches a session number that nobody holds; sessions ended before
// that point stay ended.
constexpr char16_t kNotFound[] = u"<message type='error'>找不到賬號！</message>";
constexpr char16_t kLoggedOut[] = u"<message type='success'>強制離綫成功！</message>";

// Helpers that read the rights database directly take the store lock themselves; those that send a
// request go through Admin, which also fails the test on a non-zero status.
class AdminHandler : public orvi::test::WithAdminRequests {
 protected:
  // Looks the session up by account and by the number recorded when SetUp opened it, so false
  // means that this very session has ended.
  bool Holds(int account) {
    CScopedLock hold(&CBookStore::GetLock());
    return CRightsDatabase::GetInstance()->FindSession(account, m_sessions[account]) != nullptr;
  }
  // Builds the "session_id" list from the accounts' recorded sessions, each number followed by a
  // comma, the last one too. unknownAfter is the index before which the unheld number 99999 goes
  // in: accounts {15, 11} with 1 give "<session of 15>,99999,<session of 11>,". The default -1
  // matches no index, so nothing is put in.
  CString ForceOut(int caller, const std::vector<int>& accounts, int unknownAfter = -1) {
    CString list;
    for (size_t i = 0; i < accounts.size(); ++i) {
      if (static_cast<int>(i) == unknownAfter) list += u"99999,";
      list += FormatText(u"%d,", m_sessions[accounts[i]]);
    }
    return Admin(caller, u"request~ZPM_LOGOUT_FORCE@session_id~" + list + u"@");
  }
  // The sub-unit travels in letter-hex because the handler decodes it; blanks and characters such
  // as "<" thus arrive as the test wrote them. The addresses are sent plain.
  CString AddRange(int caller, const CString& sub, const CString& start, const CString& end, int client = 3) {
    return Admin(caller, FormatText(u"request~ZPM_IPADDRESS.ADD@client_id~%d@sub~%s@startAddress~%s@endAddress~%s@",
                                    client, EncodeLetterHex(sub), start, end));
  }
  // Copies the ranges as XML text while the lock is held, so the result stays valid after the lock
  // is released. The client must exist in the loaded rights.
  Texts RangesOf(int client) {
    CScopedLock hold(&CBookStore::GetLock());
    Texts ranges;
    for (const CIpRange& range : CRightsDatabase::GetInstance()->FindClientById(client)->m_ranges) {
      ranges.push_back(range.ToXml());
    }
    return ranges;
  }
};

TEST_F(AdminHandler, ForcedLogOutEndsInOrderAndStopsAtAnUnknownSession) {
  // The held session before the unknown one ends; the one after it does not.
  EXPECT_EQ(ForceOut(kBoss, {kColleague, kReader}, 1), kNotFound);
  EXPECT_FALSE(Holds(kColleague));
  EXPECT_TRUE(Holds(kReader));
  // An empty list names no session that could be missing, so it counts as success.
  EXPECT_EQ(Admin(kBoss, u"request~ZPM_LOGOUT_FORCE@session_id~@"), kLoggedOut);

  // One session outside the caller's scope refuses the whole list.
  EXPECT_EQ(ForceOut(kBoss, {kReader, kStranger}), kAdminRefusalMessage);
  // Root belongs to the same client as Boss, so here the refusal comes from the account's group
  // (203 above 202) and not from another client.
  EXPECT_EQ(ForceOut(kBoss, {kReader, kRoot}), kAdminRefusalMessage);
  // Reader stood first in both refused lists; that its session is still held shows that the rights
  // to the whole list are checked before the first log-out.
  EXPECT_TRUE(Holds(kReader));
  EXPECT_TRUE(Holds(kStranger));

  // Root may end sessions of another client, and of a group 202 account, in one list.
  EXPECT_EQ(ForceOut(kRoot, {kStranger, kChief}), kLoggedOut);
  EXPECT_FALSE(Holds(kStranger));
  EXPECT_FALSE(Holds(kChief));
  EXPECT_TRUE(Holds(kReader));
}

TEST_F(AdminHandler, OnlineUsersAndTheAuthorisedUserByScope) {
  // The added root element lets the answer be parsed as one document whatever elements it consists
  // of.
  const auto names = [&](int caller) {
    return SelectValues(u"<r>" + Admin(caller, u"request~ZPM_ONLINE_USER.GET@") + u"</r>", u"//user/@name");
  };
  // The names come in the order of the account numbers, 11 to 16, and SelectValues is compared
  // with that order too.
  EXPECT_EQ(names(kRoot), (Texts{u"Reader", u"Boss", u"Chief", u"Root", u"Colleague", u"Stranger"}));
  // Root is missing although it belongs to client 3 like the other three: being of the same client
  // is not enough to read an account of group 203.
  EXPECT_EQ(names(kBoss), (Texts{u"Reader", u"Boss", u"Colleague"}));
  EXPECT_EQ(names(kChief), (Texts{u"Chief", u"Stranger"}));
  // An unknown sub-verb gives an empty body with status 0, not an error message.
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_ONLINE_USER.LIST@"), u"");

  // The markup characters must come back unescaped, since the answer is plain text and not XML.
  m_admin->authUser = u"Dorat <Library> & Co";
  // Serve is called directly because the content type matters here and Admin returns the text
  // alone; the template parameter that Admin would add is therefore written out.
  const orvi::test::ServedReply reply = Serve(m_tokens[kChief], u"request~ZPM_GET_AUTH_USER@template~XML@");
  EXPECT_EQ(reply.type, u"text/plain");
  EXPECT_EQ(reply.text, u"Dorat <Library> & Co");
}

// The limits are stored as sent, negative ones too; an idle time below a minute, or none, is
// held at the minute that loading the file applies.
TEST_F(AdminHandler, SettingsAreStoredAsSent) {
  // These are the values of the fixture's rights.xml; a plain reader may ask for them.
  EXPECT_EQ(Admin(kReader, u"request~ZPM_SETTING.GET@"),
            u"<setting searchLimit='7' copyLimit='8' copyTimeLimit='9' maxInterval='3600' />");
  constexpr char16_t kChanged[] = u"<message type='success'>修改設置成功！</message>";
  // Each case starts from the limits the one before left behind. The idle times cover both sides
  // of the minute: 59 and a missing value give 60, while 60 and 600 are kept.
  const struct {
    const char16_t* values;
    const char16_t* setting;
  } cases[] = {
      {u"maxInterval~59@searchLimit~1@copyLimit~2@copyTimeLimit~3@",
       u"<setting searchLimit='1' copyLimit='2' copyTimeLimit='3' maxInterval='60' />"},
      {u"searchLimit~4@copyLimit~5@copyTimeLimit~6@",
       u"<setting searchLimit='4' copyLimit='5' copyTimeLimit='6' maxInterval='60' />"},
      {u"maxInterval~60@searchLimit~0@copyLimit~0@copyTimeLimit~0@",
       u"<setting searchLimit='0' copyLimit='0' copyTimeLimit='0' maxInterval='60' />"},
      {u"maxInterval~600@searchLimit~1@copyLimit~2@copyTimeLimit~3@",
       u"<setting searchLimit='1' copyLimit='2' copyTimeLimit='3' maxInterval='600' />"},
  };
  for (const auto& c : cases) {
    // Root changes the limits and Reader reads them back, so the second answer shows the state of
    // the server and not an echo of the request.
    EXPECT_EQ(Admin(kRoot, CString(u"request~ZPM_SETTING.MODIFY@") + c.values), kChanged) << CString(c.values);
    EXPECT_EQ(Admin(kReader, u"request~ZPM_SETTING.GET@"), c.setting) << CString(c.values);
  }
  // The last case sent 600, and finding it in the file shows that the change was saved and not
  // just kept in memory.
  EXPECT_EQ(SelectValues(RightsXmlText(), u"/rights/@maxInterval"), (Texts{u"600"}));
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_SETTING.MODIFY@maxInterval~600@searchLimit~-1@copyLimit~-2@copyTimeLimit~-3@"),
            kChanged);
  EXPECT_EQ(Admin(kReader, u"request~ZPM_SETTING.GET@"),
            u"<setting searchLimit='-1' copyLimit='-2' copyTimeLimit='-3' maxInterval='600' />");
  // Puts known positive limits back, which are the values the failed save below must leave in
  // place.
  ASSERT_EQ(Admin(kRoot, u"request~ZPM_SETTING.MODIFY@maxInterval~600@searchLimit~1@copyLimit~2@copyTimeLimit~3@"),
            kChanged);

  // A failed save is a failure, and the limits stay as they were in the file and in memory.
  const std::string before = StoreAndRights();
  // Saving rights.xml depends on a rename, so failing renames make the save fail; Heal must come
  // before the later steps that expect success.
  m_fs.FailCallsFrom(FsCall::kRename, 1);
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_SETTING.MODIFY@maxInterval~900@searchLimit~4@copyLimit~5@copyTimeLimit~6@"),
            u"<message type='error'>修改設置失敗！</message>");
  m_fs.Heal();
  EXPECT_EQ(StoreAndRights(), before);
  EXPECT_EQ(Admin(kReader, u"request~ZPM_SETTING.GET@"),
            u"<setting searchLimit='1' copyLimit='2' copyTimeLimit='3' maxInterval='600' />");
}

TEST_F(AdminHandler, DatabasesAreCheckedAddedAndListed) {
  // The lock is held for the whole test because the test itself changes the open databases and
  // their files between the requests.
  CScopedLock hold(&CBookStore::GetLock());
  constexpr char16_t kRight[] = u"<message type='success'>資料庫正確！</message>";
  constexpr char16_t kWrong[] = u"<message type='error'>資料庫ID不正確！</message>";
  constexpr char16_t kAdded[] = u"<message type='success'>資料庫建立成功！</message>";
  constexpr char16_t kNoList[] = u"<message type='error'>系統配置不正確，不能打開dbinfo.xml！</message>";
  const auto check = [&](int id) { return Admin(kReader, FormatText(u"request~ZPM_LIB.GET@database_id~%d@", id)); };
  // The store starts with database 1 alone, so 0 and 2 are the numbers just outside the valid
  // range.
  EXPECT_EQ(check(0), kWrong);
  EXPECT_EQ(check(1), kRight);
  EXPECT_EQ(check(2), kWrong);

  // Counts the renames of one successful addition. Its result is used further down to hit exactly
  // the last rename of another addition, without fixing the number in the test.
  const int64_t renames = m_fs.CallCount(FsCall::kRename);
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_LIB.ADD@"), kAdded);
  const int64_t renamesOfAnAdd = m_fs.CallCount(FsCall::kRename) - renames;
  EXPECT_EQ(check(2), kRight);
  const std::string dbinfo = m_fs.GetFile("/lib/storage/dbinfo.xml").value_or("");
  EXPECT_TRUE(dbinfo.starts_with("\xFF\xFE"));
  const CString list = Admin(kReader, u"request~ZPM_LIB.GET_LIST@");
  EXPECT_EQ(SelectValues(list, u"//item/@name"), (Texts{u"dbBook1", u"dbBook2"}));
  // The file must hold the same text as the answer. Half the byte count less one is the number of
  // UTF-16 units after the two-byte mark: a file of 10 bytes holds 4.
  EXPECT_EQ(CString(orvi::LoadUtf16LE(dbinfo.data() + 2, dbinfo.size() / 2 - 1)), list);

  // The last rename of an addition replaces dbinfo.xml: when it fails the addition is a
  // failure, the list is the file's again and the unlisted database goes; its package
  // folder, and a package put there before, stay. The next addition makes it again.
  const std::string folder3 = "/lib/storage/" + BookDatabaseName(3).ToUtf8() + "/";
  m_fs.PutFile(folder3 + "package/kept.pack", "P");
  // Taken after the package was put in place, so the comparison below also proves that the package
  // survives the failed addition.
  const std::string beforeFailed = StoreAndRights();
  m_fs.FailCall(FsCall::kRename, static_cast<int>(renamesOfAnAdd));
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_LIB.ADD@"), u"<message type='error'>資料庫建立失敗！</message>");
  EXPECT_EQ(StoreAndRights(), beforeFailed);
  EXPECT_EQ(check(3), kWrong);
  // The same number 3 can be used again only because the failed addition left no database files in
  // the way.
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_LIB.ADD@"), kAdded);
  EXPECT_EQ(check(3), kRight);
  EXPECT_EQ(m_fs.GetFile(folder3 + "package/kept.pack"), "P");

  // The databases are still open in memory here; the addition is refused because its list file
  // cannot be loaded.
  m_fs.Delete("/lib/storage/dbinfo.xml");
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_LIB.ADD@"), kNoList);
  UseDatabases({});
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_LIB.ADD@"), kNoList);
  // Two databases are enough to reach the limit, as the highest number counts and not how many
  // there are.
  UseDatabases({1, 49});
  const std::string before = StoreAndRights();
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_LIB.ADD@"), u"<message type='error'>最多只能建立49個資料庫！</message>");
  EXPECT_EQ(StoreAndRights(), before);
}

TEST_F(AdminHandler, ClearAndRebuildAnswerWhatTheStoreDid) {
  CScopedLock hold(&CBookStore::GetLock());
  // The book gives the clearing something to remove; its absence is checked after the successful
  // CLEAR.
  const orvi::test::AddedBook book = AddTestBook(1, {u"ZY", u"經部/易類", u"周易", {}});
  ASSERT_GE(book.bookId, 0);
  constexpr char16_t kBadId[] = u"<message type='error'>資料庫ID不正確，無法清空！</message>";
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_LIB.CLEAR@lib_id~0@"), kBadId);
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_LIB.CLEAR@lib_id~2@"), kBadId);
  // Clearing has to delete files, so failing deletes turn it into a failure.
  m_fs.FailCallsFrom(FsCall::kDelete, 1);
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_LIB.CLEAR@lib_id~1@"), u"<message type='error'>資料庫清空失敗！</message>");
  m_fs.Heal();
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_LIB.CLEAR@lib_id~1@"), u"<message type='success'>資料庫清空成功！</message>");
  EXPECT_LT(Library().GetBookIdByDoi(u"ZY"), 0);

  // scanResult is still false, so the scan reports failure and the answer follows it.
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_LIB.RECONSTRUCT@lib_id~1@"),
            u"<message type='error'>資料庫重建失敗！</message>");
  m_admin->scanResult = true;
  // Number 2 is not a listed database, yet the scan is asked for it: unlike CLEAR, this sub-verb
  // does not check the number against the list.
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_LIB.RECONSTRUCT@lib_id~2@"),
            u"<message type='success'>資料庫重建成功！</message>");
  // Both requests reached the connection with their own numbers, the failed one included.
  EXPECT_EQ(m_admin->scanned, (std::vector<int>{1, 2}));
}

TEST_F(AdminHandler, RangeChecksInOrder) {
  constexpr char16_t kAdded[] = u"<message type='success'>添加IP位址成功！</message>";
  // Exactly the longest sub-unit allowed; one more character makes the 31 that are refused.
  const CString thirty(std::u16string(30, u'區'));
  const struct {
    CString sub, start, end;
    const char16_t* answer;
  } cases[] = {
      {u"  ", u"010.0.0.1", u"x", u"<message type='error'>下屬單位不能為空</message>"},
      {thirty + u"區", u"10.0.0.1", u"10.0.0.2", u"<message type='error'>下屬單位長度不能超過30個字符</message>"},
      {u"A<B", u"10.0.0.1", u"10.0.0.2",
       u"<message type='error'>下屬單位不能含有如下字符:&lt;&gt;'\" &amp; ? *</message>"},
      {u"A", u"010.0.0.1", u"10.0.0.2", u"<message type='error'>起始IP位址不正確！</message>"},
      {u"A", u"10.0.0.1", u"10.0.0.256", u"<message type='error'>終止IP位址不正確！</message>"},
      {u"A", u"10.0.0.10", u"10.0.0.9", u"<message type='error'>IP位址範圍不正確！</message>"},
      {thirty, u"10.0.0.9", u"10.0.0.10", kAdded},  // numeric order, not text order
      {u" One ", u"10.0.1.1", u"10.0.1.1", kAdded},
      {u"Again", u"10.0.1.1", u"10.0.1.1", u"<message type='error'>添加IP位址失敗,可能是所添加IP位址重復！</message>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddRange(kBoss, c.sub, c.start, c.end), c.answer) << c.sub << " " << c.start << " " << c.end;
  }
  // Only the two accepted rows are stored, and " One " has lost its blanks.
  EXPECT_EQ(RangesOf(3), (Texts{u"<ip sub='" + thirty + u"' start='10.0.0.9' end='10.0.0.10' />",
                                u"<ip sub='One' start='10.0.1.1' end='10.0.1.1' />"}));
}

TEST_F(AdminHandler, AModifiedRangeIsReplacedWholeOrKept) {
  ASSERT_EQ(AddRange(kBoss, u"Lab", u"10.3.0.1", u"10.3.0.9"), u"<message type='success'>添加IP位址成功！</message>");
  ASSERT_EQ(AddRange(kBoss, u"Annex", u"10.3.1.1", u"10.3.1.9"), u"<message type='success'>添加IP位址成功！</message>");
  // The sub-unit is the same in each call, so only the addresses decide the result.
  const auto modify = [&](const CString& oldStart, const CString& oldEnd, const CString& start, const CString& end) {
    return Admin(kBoss, FormatText(u"request~ZPM_IPADDRESS.MODIFY@client_id~3@sub~%s@startAddressOld~%s@"
                                   u"endAddressOld~%s@startAddress~%s@endAddress~%s@",
                                   EncodeLetterHex(u"Lab"), oldStart, oldEnd, start, end));
  };
  constexpr char16_t kFailed[] = u"<message type='error'>修改IP位址失敗！</message>";
  const Texts ranges = RangesOf(3);
  const std::string before = StoreAndRights();
  EXPECT_EQ(modify(u"10.3.0.1", u"10.3.0.9", u"10.3.1.1", u"10.3.1.9"), kFailed) << "onto the other range";
  EXPECT_EQ(modify(u"10.3.0.1", u"10.3.0.8", u"10.3.2.1", u"10.3.2.9"), kFailed) << "an old range not held";
  m_fs.FailCallsFrom(FsCall::kRename, 1);
  EXPECT_EQ(modify(u"10.3.0.1", u"10.3.0.9", u"10.3.2.1", u"10.3.2.9"), kFailed) << "a failed save";
  m_fs.Heal();
  // Memory and file are compared separately, because a failed save could leave them different.
  EXPECT_EQ(RangesOf(3), ranges);
  EXPECT_EQ(StoreAndRights(), before);

  EXPECT_EQ(modify(u"10.3.0.1", u"10.3.0.9", u"10.3.2.1", u"10.3.2.9"),
            u"<message type='success'>修改IP位址成功！</message>");
  // The new range takes the place of the old one at the front; it is not appended after Annex.
  EXPECT_EQ(RangesOf(3), (Texts{u"<ip sub='Lab' start='10.3.2.1' end='10.3.2.9' />",
                                u"<ip sub='Annex' start='10.3.1.1' end='10.3.1.9' />"}));

  const auto remove = [&](const CString& start, const CString& end) {
    return Admin(kBoss,
                 FormatText(u"request~ZPM_IPADDRESS.DELETE@client_id~3@startAddress~%s@endAddress~%s@", start, end));
  };
  // The leading zero in "09" is refused by the address check, before the range is looked up.
  EXPECT_EQ(remove(u"10.3.1.09", u"10.3.1.9"), u"<message type='error'>起始IP位址不正確！</message>");
  // This range was replaced above, so its old addresses no longer name anything.
  EXPECT_EQ(remove(u"10.3.0.1", u"10.3.0.9"), u"<message type='error'>刪除IP位址失敗！</message>");
  EXPECT_EQ(remove(u"10.3.1.1", u"10.3.1.9"), u"<message type='success'>刪除IP位址成功！</message>");

  const CString list = Admin(kReader, u"request~ZPM_IPADDRESS.GET_LIST@client_id~3@");
  EXPECT_TRUE(list.view().starts_with(u"<data><result ")) << list;
  EXPECT_TRUE(list.view().ends_with(u"<ips><ip sub='Lab' start='10.3.2.1' end='10.3.2.9' /></ips></data>")) << list;
  // Root passes the access check for a client that does not exist, and so gets the empty text
  // instead of the refusal.
  EXPECT_EQ(Admin(kRoot, u"request~ZPM_IPADDRESS.GET_LIST@client_id~99@"), u"");
}

// Values from rights.xml and dbinfo.xml come back as they were, in documents that parse.
TEST_F(AdminHandler, HostileStoredValuesStayWellFormed) {
  CScopedLock hold(&CBookStore::GetLock());
  // The tab matters as much as the markup: an XML parser turns a bare tab in an attribute into a
  // blank, so it survives only when written as a character reference.
  const CString hostile = u"a'\"<&>\tz";
  LoadRights(
      uR"(<rights SessionID="100" maxID="40" maxInterval="3600">
<clients><client id="3" name="a'&quot;&lt;&amp;&gt;&#9;z" access="2" maxUser="9">
<ip sub="a'&quot;&lt;&amp;&gt;&#9;z" start="127.0.0.1" end="127.0.0.1"/></client></clients>
<users><user id="14" client="3" name="Root" group="203" user_number="1"/></users></rights>)");
  // Root keeps the session it holds.
  const CString users = Admin(kRoot, u"request~ZPM_ONLINE_USER.GET@");
  EXPECT_EQ(SelectValues(users, u"//user/@client"), (Texts{hostile})) << users;
  // The extra parameter brings markup characters in the request itself; the answer must still
  // parse.
  const CString ranges = Admin(kRoot, u"request~ZPM_IPADDRESS.GET_LIST@client_id~3@note~'<&@");
  EXPECT_EQ(SelectValues(ranges, u"//ip/@sub"), (Texts{hostile})) << ranges;

  const CString list = u"<database><item id='1' name='dbBook1' des='a&apos;&quot;&lt;&amp;&gt;&#9;z'/></database>";
  m_fs.PutFile("/lib/storage/dbinfo.xml", orvi::test::Utf16TextFile(list));
  // GET_LIST answers from the library's own list, so the library has to read the changed file
  // first.
  ASSERT_EQ(Library().OpenDatabases(), 1);
  EXPECT_EQ(SelectValues(Admin(kRoot, u"request~ZPM_LIB.GET_LIST@"), u"//item/@des"), (Texts{hostile}));
}

}  // namespace
