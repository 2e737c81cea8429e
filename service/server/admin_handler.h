// CAdminHandler: the administration verbs of the in-process server: the online users and
// their forced log-out, the authorised-user text, the book databases of the store, the
// address ranges of the clients, the clients, the accounts and the server-wide limits.
// Who may do what is the access model of admin_access.h.
//
// Threads: Process runs under the store lock, on the thread serving the request.
#pragma once

#include "service/server/server_context.h"
#include "service/server/server_response.h"

class CAdminCaller;
class CRightsDatabase;

class CAdminHandler : public CServerResponse {
 public:
  // context must outlive the handler.
  CAdminHandler(CServerContext& context, const CServerRequest& request)
      : CServerResponse(request), m_context(context) {}

  // 0 always: every answer, refusals and failures included, is the body. By verb:
  //  ONLINE_USER GET: "<users>" with the sessions of the accounts the caller may read
  //    (administrators only);
  //  LOGOUT_FORCE: ends the sessions of "session_id" (numbers with "," between them) in
  //    order, stopping at the first that nobody holds; refused, ending none, when the caller
  //    may not manage an account holding one of them;
  //  GET_AUTH_USER: the connection's authorised-user text, "text/plain" (administrators
  //    only);
  //  LIB: admin_library.h; IPADDRESS: admin_ip_ranges.h; CLIENT: admin_clients.h; USER:
  //    admin_users.h;
  //  SETTING GET: the four limits; SETTING MODIFY: new limits, checked and saved (system
  //    administrators only).
  // Any other verb or sub-verb gets no body.
  int Process() override;

 private:
  void AnswerOnlineUsers(const CAdminCaller& caller, CRightsDatabase& rights) REQUIRES(m_context.StoreLock());
  void ForceLogout(const CAdminCaller& caller, CRightsDatabase& rights) REQUIRES(m_context.StoreLock());
  void AnswerAuthUser(const CAdminCaller& caller);
  void AnswerSetting(const CAdminCaller& caller, CRightsDatabase& rights) REQUIRES(m_context.StoreLock());
  CServerContext& m_context;
};

// Registers the factory of CAdminHandler (RequestHandlerKind::kAdmin). Call once when the
// request server starts, before requests are served; any thread.
void RegisterAdminHandler();
