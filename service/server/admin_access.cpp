/*
 * Decides what the account behind an administrative request may do. Of looks the account up once
 * and copies its values, and the May methods then answer from those copies. The read checks widen
 * the manage checks, so a right to manage carries a right to read.
 */
#include "service/server/admin_access.h"

#include "service/request/server_request.h"
#include "service/server/rights_database.h"
#include "service/server/user_record.h"

CAdminCaller CAdminCaller::Of(CRightsDatabase& database, const CServerRequest& request) {
  const int id = request.GetUserId();
  // Ids of zero or below skip the lookup and end like an unknown account: group 0, which passes
  // none of the checks.
  const CUserRecord* user = id > 0 ? database.FindUserById(id) : nullptr;
  if (user == nullptr) return CAdminCaller(id, request.GetSessionNumber(), CString(), 0, 0);
  return CAdminCaller(id, request.GetSessionNumber(), user->m_name, user->m_group, user->m_clientId);
}

CAdminCaller::CAdminCaller(int userId, int sessionNumber, const CString& name, int group, int clientId)
    : m_userId(userId), m_sessionNumber(sessionNumber), m_name(name), m_group(group), m_clientId(clientId) {}

bool CAdminCaller::IsAdministrator() const { return m_group == kGroupClientAdmin || m_group == kGroupSystemAdmin; }

bool CAdminCaller::IsSystemAdministrator() const { return m_group == kGroupSystemAdmin; }

bool CAdminCaller::MayManageClient(int clientId) const {
  return IsSystemAdministrator() || (m_group == kGroupClientAdmin && clientId == m_clientId);
}

bool CAdminCaller::MayManageAccount(const CUserRecord& account) const {
  if (IsSystemAdministrator()) return true;
  return m_group == kGroupClientAdmin && account.m_clientId == m_clientId && account.m_group != kGroupSystemAdmin;
}

bool CAdminCaller::MayGrantGroup(int group) const {
  return IsSystemAdministrator() || (m_group == kGroupClientAdmin && group != kGroupSystemAdmin);
}

bool CAdminCaller::MayReadClient(int clientId) const {
  // Exists matters when clientId is 0: a missing caller also carries client 0 and would otherwise
  // pass.
  return MayManageClient(clientId) || (Exists() && clientId == m_clientId);
}

bool CAdminCaller::MayReadAccount(const CUserRecord& account) const {
  return (Exists() && account.m_id == m_userId) || MayManageAccount(account);
}
