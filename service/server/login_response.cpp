/*
 * Answers a log-in by passing one id through a chain of checks, in which a negative status takes
 * the place of the id and so switches off the steps after it. Account state changes only once the
 * checks have passed, and the stored password only once a token exists. Success and refusal both
 * end in a message response; the caller holds the store lock throughout.
 */
#include "service/server/login_response.h"

#include "common/error_text.h"
#include "common/status_codes.h"
#include "common/xml_escape.h"
#include "platform/clock.h"
#include "service/server/message_response.h"
#include "service/server/request_handlers.h"
#include "service/server/rights_database.h"
#include "service/server/session_token.h"

bool IsLoginGroupAllowed(CRightsDatabase& rights, int id, int group) {
  const CUserRecord* user = rights.FindUserById(id);
  if (group == kGroupSystemAdmin) return user != nullptr && user->m_group == kGroupSystemAdmin;
  if (group == kGroupClientAdmin) return user != nullptr && user->IsAdministrator();
  // The shared account is admitted before the record test below, but after the two administrator
  // groups, which demand a record.
  if (id >= CRightsDatabase::kFirstIpClientId) return true;
  return user != nullptr && IsOrdinaryGroup(user->m_group);
}

std::unique_ptr<CServerResponse> CreateLoginResponse(CServerContext& context, const CServerRequest& request,
                                                     uint32_t clientAddress) {
  context.StoreLock().AssertHeld();
  CRightsDatabase& database = context.Rights();
  const CString name = request.GetDecodedParam(u"user");
  const CString password = request.GetExpr();
  const int group = request.GetIntParam(u"group");
  const int priorSession = request.GetIntParam(u"session_id");

  bool passwordStale = false;
  int id = database.Authenticate(name, password, clientAddress, group, &passwordStale);
  if (id >= 0 && !IsLoginGroupAllowed(database, id, group)) id = status::kNoRight;
  if (id >= 0 && !IsTokenAccountName(name)) id = status::kBadParameter;
  // Given up before the opening, so that an account at its limit can log in again.
  if (id > 0 && priorSession > 0) database.DropSession(id, priorSession);
  int session = 0;
  if (id >= CRightsDatabase::kFirstIpClientId) {
    // The shared id is replaced by the one this call returns, which the token and the answer then
    // carry.
    id = database.OpenIpSession(clientAddress, session);
  } else if (id > 0) {
    session = database.OpenSession(id, clientAddress, group);
  }
  // A refusal sits in id or, if the id is good, in session: id 11 with session 101 gives 0.
  int status = id <= 0 ? id : (session <= 0 ? session : 0);

  CString token;
  if (status == 0) {
    token = MakeSessionToken(name, id, session, clientAddress);
    if (token.IsEmpty()) {
      // Without a token the client could not use the session just opened, so it must not keep
      // occupying a place.
      database.DropSession(id, session);
      status = status::kBadParameter;
    } else if (passwordStale) {
      // Left until here so that a refused log-in does not rewrite the stored password.
      database.UpgradePassword(id, password);
    }
  }
  if (status != 0) {
    if (CServerHost* host = context.Host()) host->LogAccessDenied(name, clientAddress, orvi::NowSeconds());
    return std::make_unique<CMessageResponse>(
        request, status,
        FormatText(u"<message type='error' id='%d'>%s</message>", status, EscapeXmlText(GetErrorText(status))));
  }
  // The caller's request is const, so a copy takes the new account and session.
  CServerRequest answered(request);
  answered.SetUser(id, session);
  return std::make_unique<CMessageResponse>(
      answered, 0,
      FormatText(u"<message type='success' user_id='%s' id='%d' session_id='%d'>成功登錄！</message>", token, id,
                 session));
}

void RegisterLoginHandler() { SetRequestHandlerFactory(RequestHandlerKind::kLogin, CreateLoginResponse); }
