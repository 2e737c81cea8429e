/*
 * Runs ZPM_CLIENT requests through AnswerClientRequest for callers of different rank and compares
 * the exact answers, then looks at the rights database in memory and on disk. Most requests go
 * through Change, which supplies valid values so that a case names only what it breaks. Cases that
 * break two rules at once pin the order of the checks. Tests that change data also confirm what
 * must stay the same: the name, the ranges and, after a refusal or a failed save, the stored file.
 */
#include "service/server/admin_clients.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/number_text.h"
#include "common/scoped_lock.h"
#include "service/library/book_store.h"
#include "service/server/admin_request_fixture.h"

namespace {

using orvi::test::AdminAnswer;
using orvi::test::IsWellFormedXml;
using orvi::test::kBadStartTime;

// Repeated here because the originals are local to admin_clients.cpp; a change of wording there
// has to be made here too.
constexpr char16_t kAdded[] = u"<message type='success'>添加客戶成功！</message>";
constexpr char16_t kModified[] = u"<message type='success'>修改客戶成功！</message>";
constexpr char16_t kBadMaxUser[] = u"<message type='error'>最大用户數必須是一個1--5000的整數</message>";
constexpr char16_t kNameTaken[] = u"<message type='error'>已有同名客戶，請修改客戶名稱！</message>";
constexpr char16_t kNameHasBlank[] = u"<message type='error'>客戶名稱中不能含有空格！</message>";
constexpr char16_t kOwnAccessKind[] = u"<message type='error'>不能更改當前客戶的認證方式！</message>";

// The callers, the rights database and the file system come from the base. The tests rely on its
// clients: Alpha (1, the client of kReader, kBoss and kRoot), Beta (2, that of kOtherBoss) and
// Gamma (3).
class AdminClientsTest : public orvi::test::AdminRequestTest {
 protected:
  AdminAnswer Client(int caller, const CString& sub, const std::vector<CRequestParam>& params) {
    return Run(AnswerClientRequest, caller, u"ZPM_CLIENT." + sub, params);
  }
  // ADD or MODIFY with valid values, those of extra replacing them.
  AdminAnswer Change(int caller, const CString& sub, const std::vector<CRequestParam>& extra) {
    // The access kind 2 is the one client 1 already has, so a MODIFY of client 1 by its own
    // members passes the access check unless a test sends another kind.
    std::vector<CRequestParam> params{{u"maxUser", u"10"},           {u"access", u"2"},
                                      {u"startTime", u"2020-01-01"}, {u"endTime", u"2030-01-01"},
                                      {u"maxImageNumber", u"3"},     {u"classify", u"k"}};
    // Appended, not merged: a key given in extra is in the list twice and the later one counts.
    // With maxUser 10 followed by 5001 the answer is kBadMaxUser.
    params.insert(params.end(), extra.begin(), extra.end());
    return Client(caller, sub, params);
  }
};

TEST_F(AdminClientsTest, AddChecksInOrderAndAddsTheClient) {
  CScopedLock hold(&CBookStore::GetLock());
  // The first and third cases also send maxUser 0, so they fail if the limit is checked before the
  // name. The case that succeeds stands last: once Delta exists, the earlier cases using that name
  // would answer kNameTaken.
  ExpectChecks(
      {{"a blank comes before every other check",
        {{u"client_name", Hex(u"Al pha")}, {u"maxUser", u"0"}},
        kNameHasBlank},
       {"empty", {{u"client_name", u""}}, u"<message type='error'>客戶名稱不能為空！</message>"},
       {"a name differing only in case", {{u"client_name", Hex(u"ALPHA")}, {u"maxUser", u"0"}}, kNameTaken},
       {"a name with an asterisk",
        {{u"client_name", Hex(u"A*")}},
        u"<message type='error'>客戶名稱不能含有如下字符:&lt;&gt;'\" &amp; ? *</message>"},
       {"maxUser 5001", {{u"client_name", Hex(u"Delta")}, {u"maxUser", u"5001"}}, kBadMaxUser},
       {"maxUser 0", {{u"client_name", Hex(u"Delta")}, {u"maxUser", u"0"}}, kBadMaxUser},
       {"maxUser 05", {{u"client_name", Hex(u"Delta")}, {u"maxUser", u"05"}}, kBadMaxUser},
       {"the validity period last", {{u"client_name", Hex(u"Delta")}, {u"startTime", u"2020/1/1x"}}, kBadStartTime},
       {"maxUser 5000", {{u"client_name", Hex(u"Delta")}, {u"maxUser", u"5000"}}, kAdded}},
      kAdded, [&](const std::vector<CRequestParam>& params) { return Change(kRoot, u"ADD", params); });
  const int id = m_rights->FindClientIdByName(u"Delta");
  // An unknown name gives -1; stopping here keeps the lookup below from returning a null pointer
  // that is then read.
  ASSERT_GT(id, 0);
  const CClientRecord* client = m_rights->FindClientById(id);
  // 5000 comes from the last case above, while 3 and "k" are the defaults of Change.
  EXPECT_EQ(client->m_maxUser, 5000);
  EXPECT_EQ(client->m_maxImageNumber, 3);
  EXPECT_EQ(client->m_classify, u"k");
}

TEST_F(AdminClientsTest, ModifyChecksInOrderAndKeepsTheRanges) {
  CScopedLock hold(&CBookStore::GetLock());
  // The first case also has a bad maxImageNumber, which must not be reported first. Client 99 is
  // sent with valid values, so it gets as far as the lookup. For client 1, kind 4 is refused, but
  // leaving the kind at 2 lets maxImageNumber 0 through.
  ExpectChecks(
      {{"maxUser first", {{u"client_id", u"2"}, {u"maxUser", u"5001"}, {u"maxImageNumber", u"-1"}}, kBadMaxUser},
       {"the validity period",
        {{u"client_id", u"2"}, {u"startTime", u"1999-12-31"}},
        u"<message type='error'>開始使用日期不能早於2000年1月1日！</message>"},
       {"imageParam",
        {{u"client_id", u"2"}, {u"imageParam", Hex(u"a<b")}},
        u"<message type='error'>附加參數不能含有如下字符:&lt;&gt;'\" &amp; </message>"},
       {"maxImageNumber -1",
        {{u"client_id", u"2"}, {u"maxImageNumber", u"-1"}},
        u"<message type='error'>訪問圖像數目限制不正確！</message>"},
       {"an unknown client", {{u"client_id", u"99"}}, u"<message type='error'>找不到客戶！</message>"},
       {"the access kind of the caller's own client", {{u"client_id", u"1"}, {u"access", u"4"}}, kOwnAccessKind},
       {"maxImageNumber 0 and the same access kind of the own client",
        {{u"client_id", u"1"}, {u"maxImageNumber", u"0"}},
        kModified}},
      kModified, [&](const std::vector<CRequestParam>& params) { return Change(kRoot, u"MODIFY", params); });
  const CClientRecord* alpha = m_rights->FindClientById(1);
  EXPECT_EQ(alpha->m_name, u"Alpha");
  EXPECT_EQ(alpha->m_maxImageNumber, 0);
  // The address ranges are no part of the request and must survive the change. The size is
  // asserted because the next line reads the first element.
  ASSERT_EQ(alpha->m_ranges.size(), 1u);
  EXPECT_EQ(alpha->m_ranges[0].m_sub, u"Lab");

  // Another client's access kind may change; its name never does, whatever name is sent.
  for (const CString& name : {CString(u"BETA"), CString(u"Gamma"), CString(u"B eta")}) {
    // On ADD all three names would be refused: two are taken and one has a blank. MODIFY does not
    // read client_name, so each request succeeds.
    EXPECT_EQ(Change(kRoot, u"MODIFY", {{u"client_id", u"2"}, {u"access", u"4"}, {u"client_name", Hex(name)}}).text,
              kModified);
    EXPECT_EQ(m_rights->FindClientById(2)->m_access, 4);
    EXPECT_EQ(m_rights->FindClientById(2)->m_name, u"Beta");
  }
}

TEST_F(AdminClientsTest, AFailedSaveIsReportedAndChangesNothing) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::string before = RightsOnDisk();
  // Renames fail from the first one on, so none of the three saves below can complete.
  m_fs.FailCallsFrom(orvi::test::FsCall::kRename, 1);
  // The answer is the one AddClient gives for every id below 1, here caused by the save and not by
  // the name.
  EXPECT_EQ(Change(kRoot, u"ADD", {{u"client_name", Hex(u"Delta")}}).text,
            u"<message type='error'>已有同名客戶，請修改客戶名！</message>");
  EXPECT_EQ(Change(kRoot, u"MODIFY", {{u"client_id", u"2"}}).text, u"<message type='error'>修改客戶失敗！</message>");
  EXPECT_EQ(Client(kRoot, u"DELETE", {{u"client_id", u"3"}}).text, u"<message type='error'>刪除客戶失敗！</message>");
  EXPECT_EQ(RightsOnDisk(), before);
  // The change must be undone in memory as well as on disk: no Delta, and Beta keeps its 20 users
  // instead of the 10 that Change sends.
  EXPECT_EQ(m_rights->FindClientIdByName(u"Delta"), -1);
  EXPECT_EQ(m_rights->FindClientById(2)->m_maxUser, 20);
  EXPECT_NE(m_rights->FindClientById(3), nullptr);
}

// The requests are valid in themselves, so the caller's rank alone can cause the refusal. Being
// administrator of a client, as kBoss is, does not suffice.
TEST_F(AdminClientsTest, OnlySystemAdministratorsAddOrDeleteClients) {
  const std::string before = RightsOnDisk();
  for (int caller : {kReader, kBoss, kStray}) {
    SCOPED_TRACE(caller);
    EXPECT_EQ(Change(caller, u"ADD", {{u"client_name", Hex(u"Delta")}}).text, kAdminRefusalMessage);
    EXPECT_EQ(Client(caller, u"DELETE", {{u"client_id", u"3"}}).text, kAdminRefusalMessage);
  }
  EXPECT_EQ(RightsOnDisk(), before);
}

// A client administrator changes its own client's record, never another's.
TEST_F(AdminClientsTest, AClientAdministratorModifiesOnlyItsOwnClient) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::string before = RightsOnDisk();
  for (int caller : {kReader, kBoss, kOtherBoss, kStray}) {
    SCOPED_TRACE(caller);
    // Picks a client the caller does not belong to: kOtherBoss has client 2 and is sent to 1, the
    // others are sent to 2.
    const int other = caller == kOtherBoss ? 1 : 2;
    EXPECT_EQ(Change(caller, u"MODIFY", {{u"client_id", FormatText(u"%d", other)}}).text, kAdminRefusalMessage);
  }
  // Belonging to the client is not enough; a reader may not change even its own.
  EXPECT_EQ(Change(kReader, u"MODIFY", {{u"client_id", u"1"}}).text, kAdminRefusalMessage);
  EXPECT_EQ(RightsOnDisk(), before);

  EXPECT_EQ(Change(kBoss, u"MODIFY", {{u"client_id", u"1"}, {u"maxUser", u"5000"}}).text, kModified);
  EXPECT_EQ(m_rights->FindClientById(1)->m_maxUser, 5000);
  // Client 1 has access kind 2, so 4 is a change and is refused although the caller may edit the
  // record.
  EXPECT_EQ(Change(kBoss, u"MODIFY", {{u"client_id", u"1"}, {u"access", u"4"}}).text, kOwnAccessKind);
  // 3 is the kind client 2 already has. The default 2 from Change would count as a change here and
  // be refused.
  EXPECT_EQ(Change(kOtherBoss, u"MODIFY", {{u"client_id", u"2"}, {u"access", u"3"}}).text, kModified);
}

TEST_F(AdminClientsTest, DeleteRefusesTheCallersOwnClient) {
  CScopedLock hold(&CBookStore::GetLock());
  EXPECT_EQ(Client(kRoot, u"DELETE", {{u"client_id", u"1"}}).text,
            u"<message type='error'>不能刪除管理員所在的客戶！</message>");
  EXPECT_EQ(Client(kRoot, u"DELETE", {{u"client_id", u"3"}}).text, u"<message type='success'>刪除客戶成功！</message>");
  EXPECT_EQ(m_rights->FindClientById(3), nullptr);
  // The same request a second time finds no client 3 and reports failure, not success.
  EXPECT_EQ(Client(kRoot, u"DELETE", {{u"client_id", u"3"}}).text, u"<message type='error'>刪除客戶失敗！</message>");
}

TEST_F(AdminClientsTest, GetShowsAClientToWhoeverMayReadIt) {
  // The index is '0' because a single client is not numbered as part of a list.
  const CString alpha =
      u"<client id='1' name='Alpha' startTime='2010-01-01' endTime='2030-01-01' maxUser='50' access='2' index='0' "
      u"maxImageNumber='5' useImageNumber='0' classify='c1'><ips><ip sub='Lab' start='10.0.0.1' end='10.0.0.9' />"
      u"</ips></client>";
  for (int caller : {kReader, kBoss, kRoot}) {
    const AdminAnswer answer = Client(caller, u"GET", {{u"client_id", u"1"}});
    EXPECT_EQ(answer.type, u"text/xml");
    // The result element is taken from the answer's own request, so only the parts around it are
    // pinned here.
    EXPECT_EQ(answer.text, u"<data>" + answer.resultXml + alpha + u"</data>");
  }
  // kRoot may read any client, so an unknown id passes the permission check and yields a document
  // without a client.
  const AdminAnswer unknown = Client(kRoot, u"GET", {{u"client_id", u"99"}});
  EXPECT_EQ(unknown.text, u"<data>" + unknown.resultXml + u"</data>");
  for (int caller : {kReader, kBoss, kStray}) {
    EXPECT_EQ(Client(caller, u"GET", {{u"client_id", u"2"}}).text, kAdminRefusalMessage);
  }
}

TEST_F(AdminClientsTest, GetListNumbersAllClientsForASystemAdministratorAndTheOwnOneForOthers) {
  CScopedLock hold(&CBookStore::GetLock());
  const AdminAnswer all = Client(kRoot, u"GET_LIST", {});
  EXPECT_EQ(all.text, u"<data group='203'>" + all.resultXml + m_rights->ClientsXml() + u"</data>");
  // Gamma is the third client and carries index 3, which shows that the full list counts from 1.
  EXPECT_NE(all.text.Find(u"name='Gamma' startTime='2010-01-01' endTime='2030-01-01' maxUser='10' access='1' "
                          u"index='3'"),
            -1);

  const AdminAnswer own = Client(kOtherBoss, u"GET_LIST", {});
  // Client 2 is numbered 1 here, unlike in the full list.
  EXPECT_EQ(own.text, u"<data group='202'>" + own.resultXml + u"<clients>" + m_rights->FindClientById(2)->ToXml(1) +
                          u"</clients></data>");
  // For this caller and for 99 on the next line no own client is found, and neither is a system
  // administrator, so both get the empty document.
  EXPECT_EQ(Client(kStray, u"GET_LIST", {}).text, u"<data />");
  EXPECT_EQ(Client(99, u"GET_LIST", {}).text, u"<data />");
  // SAVE is no sub-verb of this request, so the dispatcher sets no body at all.
  EXPECT_FALSE(Client(kRoot, u"SAVE", {}).hasBody);
}

TEST_F(AdminClientsTest, HostileValuesStayWellFormed) {
  CScopedLock hold(&CBookStore::GetLock());
  // ADD does not check classify, so the value is stored and has to be made harmless on output. The
  // control character is the hard part: XML 1.0 does not allow it even as a character reference.
  ASSERT_EQ(Change(kRoot, u"ADD", {{u"client_name", Hex(u"Delta")}, {u"classify", u"a'\"<&\x01"}}).text, kAdded);
  // No client function reads memo; it is sent so that hostile text in the request itself is
  // covered too.
  const AdminAnswer answer =
      Client(kRoot, u"GET", {{u"client_id", IntToText(m_rights->FindClientIdByName(u"Delta"))}, {u"memo", u"x'<&\""}});
  EXPECT_TRUE(IsWellFormedXml(answer.text));
  EXPECT_TRUE(IsWellFormedXml(Client(kRoot, u"GET_LIST", {}).text));
}

}  // namespace
