/*
 * Checks the permission answers of CAdminCaller as one truth table, without a server or a rights
 * database. Four callers built by hand are each asked about the whole server, two clients, two
 * groups and four accounts, and each answer is compared with its column. All callers but the last
 * belong to client 3, so client 8 stands for foreign territory.
 */
#include "service/server/admin_access.h"

#include <gtest/gtest.h>

#include "service/server/user_record.h"

namespace {

// Sets just the id, group and client that tell the accounts of this table apart; the other fields
// keep their defaults.
CUserRecord Account(int id, int group, int clientId) {
  CUserRecord user;
  user.m_id = id;
  user.m_group = group;
  user.m_clientId = clientId;
  return user;
}

// The scope of each kind of caller over the accounts of its own and another client.
TEST(AdminAccess, ScopeOfEachCaller) {
  const CAdminCaller reader(1, 5, u"Li", kGroupOrdinary, 3);
  const CAdminCaller manager(2, 6, u"Boss", kGroupClientAdmin, 3);
  const CAdminCaller root(4, 7, u"Root", kGroupSystemAdmin, 3);
  // Stands for a caller without an account: it is denied everything, reading included.
  const CAdminCaller nobody(-4, -1, u"", 0, 0);
  const CUserRecord self = Account(1, kGroupOrdinary, 3);
  const CUserRecord colleague = Account(9, kGroupOrdinary, 3);
  const CUserRecord ownRoot = Account(10, kGroupSystemAdmin, 3);
  const CUserRecord stranger = Account(11, kGroupClientAdmin, 8);
  // Callers are held by reference and must outlive the table. Note two rows: the reader may read
  // its own account but not manage it, and the manager may not manage ownRoot although both are in
  // client 3, because that account's group is higher.
  const struct {
    const CAdminCaller& caller;
    bool server, ownClient, otherClient, grant203, grant202;
    bool manageSelf, manageColleague, manageOwnRoot, manageStranger;
    bool readSelf, readColleague, readOwnClient, readOtherClient;
  } cases[] = {
      {reader, false, false, false, false, false, false, false, false, false, true, false, true, false},
      {manager, false, true, false, false, true, true, true, false, false, true, true, true, false},
      {root, true, true, true, true, true, true, true, true, true, true, true, true, true},
      {nobody, false, false, false, false, false, false, false, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    // The group is different in every row, so it identifies the failing one.
    SCOPED_TRACE(c.caller.GetGroup());
    EXPECT_EQ(c.caller.MayChangeServer(), c.server);
    EXPECT_EQ(c.caller.MayManageClient(3), c.ownClient);
    EXPECT_EQ(c.caller.MayManageClient(8), c.otherClient);
    EXPECT_EQ(c.caller.MayGrantGroup(kGroupSystemAdmin), c.grant203);
    EXPECT_EQ(c.caller.MayGrantGroup(kGroupClientAdmin), c.grant202);
    EXPECT_EQ(c.caller.MayManageAccount(self), c.manageSelf);
    EXPECT_EQ(c.caller.MayManageAccount(colleague), c.manageColleague);
    EXPECT_EQ(c.caller.MayManageAccount(ownRoot), c.manageOwnRoot);
    EXPECT_EQ(c.caller.MayManageAccount(stranger), c.manageStranger);
    EXPECT_EQ(c.caller.MayReadAccount(self), c.readSelf);
    EXPECT_EQ(c.caller.MayReadAccount(colleague), c.readColleague);
    EXPECT_EQ(c.caller.MayReadClient(3), c.readOwnClient);
    EXPECT_EQ(c.caller.MayReadClient(8), c.readOtherClient);
  }
}

}  // namespace
