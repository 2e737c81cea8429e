// Who may read and change what through the administration verbs.
//
// A system administrator (group 203) may do everything, server-wide actions included:
// the limits, clearing, adding and rebuilding the store's databases, adding, changing and
// removing clients, and the accounts of group 203. A client administrator (group 202) acts
// only on its own client: its record, its ranges and its accounts outside group 203, and it
// grants no group above its own.
// Any other account may read only its own records. Access is decided by the session's
// account, its group and its client, never by a "client" parameter of the request.
//
// Used under the store lock.
#pragma once

#include "platform/cstring.h"
#include "platform/thread_annotations.h"
#include "service/library/book_store.h"

class CRightsDatabase;
class CServerRequest;
class CUserRecord;

// The answer to a request the caller may not make.
inline constexpr char16_t kAdminRefusalMessage[] = u"<message type='error'>請確認您有管理員的權限！</message>";

// The requesting account of an administrative request, looked up once: a copy of its id,
// session, name, group and client, so it stays valid while the request changes the
// rights database.
class CAdminCaller {
 public:
  // The account of request's user id in database; a missing account (or a failed session
  // check's negative id) gives a caller that exists not and may do nothing.
  static CAdminCaller Of(CRightsDatabase& database, const CServerRequest& request) REQUIRES(CBookStore::GetLock());
  // A caller with these values; group 0 for one that does not exist.
  CAdminCaller(int userId, int sessionNumber, const CString& name, int group, int clientId);

  int GetUserId() const { return m_userId; }
  int GetSessionNumber() const { return m_sessionNumber; }
  const CString& GetName() const { return m_name; }
  int GetGroup() const { return m_group; }
  int GetClientId() const { return m_clientId; }
  bool Exists() const { return m_group != 0; }
  // Groups 202 and 203.
  bool IsAdministrator() const;
  // Group 203.
  bool IsSystemAdministrator() const;

  // Server-wide changes: limits, the store's databases, adding and removing clients.
  bool MayChangeServer() const { return IsSystemAdministrator(); }
  // Changes of a client's record, ranges and accounts: a system administrator, or an
  // administrator of that client.
  bool MayManageClient(int clientId) const;
  // Changes of an account (its attributes, password, name, validity, sessions, removal): a
  // system administrator; a client administrator for the accounts of its own client that
  // are not in group 203.
  bool MayManageAccount(const CUserRecord& account) const;
  // Giving an account the group (adding it or changing it): a system administrator any
  // group; a client administrator any but 203.
  bool MayGrantGroup(int group) const;
  // Reading a client's records (the client, its ranges): whoever may manage it, and every
  // account of that client.
  bool MayReadClient(int clientId) const;
  // Reading an account (its record, its sessions): the account itself and whoever may
  // manage it.
  bool MayReadAccount(const CUserRecord& account) const;

 private:
  int m_userId;
  int m_sessionNumber;
  CString m_name;
  int m_group;
  int m_clientId;
};
