// The server's own answer to the LOGIN request (verb 1020): the log-in check, the group
// check, giving up the session the client names, opening the new session and the
// message that carries the session token.
//
// The request's parameters: "user" (the account name, letter-hex), "expr" (the password,
// letter-hex), "group" and the optional "session_id" of a session held before.
#pragma once

#include <cstdint>
#include <memory>

#include "common/status_codes.h"
#include "service/request/server_request.h"
#include "service/server/server_context.h"
#include "service/server/server_response.h"

// True when a log-in for group may go on with the account id that Authenticate gave:
// group 203 needs an account of group 203, group 202 one of group 202 or 203, any other
// group an account of an ordinary group, or the shared account (id kFirstIpClientId).
// Under the store lock.
bool IsLoginGroupAllowed(CRightsDatabase& rights, int id, int group) REQUIRES(CBookStore::GetLock());

// Logs in for the LOGIN request from clientAddress, the address later requests carry:
//  1. CRightsDatabase::Authenticate(decoded user, decoded expr, clientAddress, group);
//  2. for an id of 0 or more the group check (IsLoginGroupAllowed, else status::kNoRight), and status::kBadParameter
//     for a name no session token can carry;
//  3. an admitted account gives up the session "session_id" names (DropSession), even
//     when the opening below is then refused;
//  4. the shared account opens an IP client's session (OpenIpSession), any other account
//     its own (OpenSession); a password stored in a stale form is then hashed anew.
// Success: status 0 and "<message type='success' user_id='<token>' id='<id>'
// session_id='<session>'>成功登錄！</message>", the token made for clientAddress; the
// response's request carries the new account and session. Refusal: a message of the
// status, "<message type='error' id='<status>'><status text></message>", so the request
// ends with that status and no reply, an AccessDenied line of the name and the address,
// and the sessions and rights.xml as they were (but for the given-up session and idle
// sessions ended on the way). Never null; owned by the caller. Under the store lock.
std::unique_ptr<CServerResponse> CreateLoginResponse(CServerContext& context, const CServerRequest& request,
                                                     uint32_t clientAddress);

// Registers CreateLoginResponse as the factory of the LOGIN answer
// (RequestHandlerKind::kLogin). Call once when the request server starts, before requests
// are served; any thread.
void RegisterLoginHandler();
