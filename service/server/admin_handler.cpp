/*
 * Routes administrative requests by verb, after working out once who the caller is. Library,
 * address, client and user requests go to functions in other units, which write into this handler
 * as their response; online users, forced log-out, the authentication user and the settings are
 * answered here. Each answer checks the caller's rights before it reveals or changes anything
 * restricted, and a refusal is an ordinary body. The store lock must already be held on entry.
 */
#include "service/server/admin_handler.h"

#include "common/text_split.h"
#include "service/server/admin_access.h"
#include "service/server/admin_clients.h"
#include "service/server/admin_ip_ranges.h"
#include "service/server/admin_library.h"
#include "service/server/admin_users.h"
#include "service/server/request_handlers.h"
#include "service/server/rights_database.h"

// Returns 0 whatever happens: refusals and failures are told in the body, and an unknown verb
// leaves the body unset.
int CAdminHandler::Process() {
  m_context.StoreLock().AssertHeld();
  CRightsDatabase& rights = m_context.Rights();
  CServerRequest& request = GetRequest();
  const CAdminCaller caller = CAdminCaller::Of(rights, request);
  switch (request.GetVerb()) {
    case RequestVerb::kOnlineUser: AnswerOnlineUsers(caller, rights); break;
    case RequestVerb::kLogoutForce: ForceLogout(caller, rights); break;
    case RequestVerb::kGetAuthUser: AnswerAuthUser(caller); break;
    case RequestVerb::kLib: AnswerLibRequest(m_context, caller, request, *this); break;
    case RequestVerb::kIpAddress: AnswerIpAddressRequest(m_context, caller, request, *this); break;
    case RequestVerb::kClient: AnswerClientRequest(m_context, caller, request, *this); break;
    case RequestVerb::kUser: AnswerUserRequest(m_context, caller, request, *this); break;
    case RequestVerb::kSetting: AnswerSetting(caller, rights); break;
    default: break;
  }
  return 0;
}

void CAdminHandler::AnswerOnlineUsers(const CAdminCaller& caller, CRightsDatabase& rights) {
  if (GetRequest().GetSubVerbCode() != RequestSubVerb::kGet) return;
  if (!caller.IsAdministrator()) {
    SetXmlBody(0, kAdminRefusalMessage);
    return;
  }
  // Being an administrator opens the list, but the filter decides on each user: a client
  // administrator sees the users of its own client only.
  SetBody(0, rights.OnlineUsersXml([&](const CUserRecord& user) { return caller.MayReadAccount(user); }), u"text/xml");
}

// Works in two passes, first checking and then ending, so that a list with one forbidden session
// does not end the sessions before it.
void CAdminHandler::ForceLogout(const CAdminCaller& caller, CRightsDatabase& rights) {
  const std::vector<int32_t> sessions = SplitToInts(GetRequest().GetParam(u"session_id"), u',');
  // Every session the loop below would end must be one the caller may end, or none ends.
  bool allowed = caller.IsAdministrator();
  for (size_t i = 0; allowed && i < sessions.size(); ++i) {
    const CUserRecord* holder = rights.FindUserBySession(sessions[i]);
    // The ending loop stops at the first session without a holder, so later ones need no check.
    // For "7,8,9" with 8 unknown, only 7 is checked; it is then ended, 8 gives the "not found"
    // message and 9 stays logged on.
    if (holder == nullptr) break;
    allowed = caller.MayManageAccount(*holder);
  }
  if (!allowed) {
    SetXmlBody(0, kAdminRefusalMessage);
    return;
  }
  for (const int32_t session : sessions) {
    // Looked up again because the log-outs of this loop change the sessions. A number listed twice
    // has no holder the second time and ends in the "not found" message, with the earlier log-outs
    // kept.
    const CUserRecord* holder = rights.FindUserBySession(session);
    if (holder == nullptr) {
      SetXmlBody(0, u"<message type='error'>找不到賬號！</message>");
      return;
    }
    rights.Logout(holder->m_id, session);
  }
  SetXmlBody(0, u"<message type='success'>強制離綫成功！</message>");
}

void CAdminHandler::AnswerAuthUser(const CAdminCaller& caller) {
  if (!caller.IsAdministrator()) {
    SetXmlBody(0, kAdminRefusalMessage);
    return;
  }
  CServerHost* host = m_context.Host();
  // Without a host the answer is an empty text, not an error.
  SetBody(0, host ? host->GetAuthUser() : CString(), u"text/plain");
}

// Reading the settings is open to every caller, even one without an account; only MODIFY asks for
// the right to change the server.
void CAdminHandler::AnswerSetting(const CAdminCaller& caller, CRightsDatabase& rights) {
  const CServerRequest& request = GetRequest();
  switch (request.GetSubVerbCode()) {
    case RequestSubVerb::kGet:
      SetBody(0,
              FormatText(u"<setting searchLimit='%d' copyLimit='%d' copyTimeLimit='%d' maxInterval='%d' />",
                         rights.GetSearchLimit(), rights.GetCopyLimit(), rights.GetCopyTimeLimit(),
                         rights.GetMaxInterval()),
              u"text/xml");
      return;
    case RequestSubVerb::kModify: {
      if (!caller.MayChangeServer()) {
        SetXmlBody(0, kAdminRefusalMessage);
        return;
      }
      const int copyTimeLimit = request.GetIntParam(u"copyTimeLimit");
      const int copyLimit = request.GetIntParam(u"copyLimit");
      const int searchLimit = request.GetIntParam(u"searchLimit");
      const int maxInterval = request.GetIntParam(u"maxInterval");
      // The values are stored as sent; SetLimits raises an idle time below a minute to the
      // minute that loading the file applies.
      if (rights.SetLimits(maxInterval, searchLimit, copyLimit, copyTimeLimit) != 1) {
        // Only a return value of 1 counts as success.
        SetXmlBody(0, u"<message type='error'>修改設置失敗！</message>");
        return;
      }
      SetXmlBody(0, u"<message type='success'>修改設置成功！</message>");
      return;
    }
    default: return;
  }
}

// Has to run before the first administrative request is dispatched, since it installs the factory
// that makes the handlers. The factory's third argument is not used.
void RegisterAdminHandler() {
  SetRequestHandlerFactory(RequestHandlerKind::kAdmin,
                           [](CServerContext& context, const CServerRequest& request, uint32_t) {
                             return std::make_unique<CAdminHandler>(context, request);
                           });
}
