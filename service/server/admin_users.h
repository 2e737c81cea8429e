// The USER verb of the administration handler: adding, changing, renaming and removing the
// accounts of the rights database, their passwords and validity periods, and reading them.
//
//   ADD          an administrator who may manage the client of "client_id" and grant "group"
//   MODIFY, DELETE, MODIFY_NAME, MODIFY_TIME
//                an administrator who may manage the account of "user_id"
//   PASSWORD     the same, or the account itself
//   GET          the account for whoever may read it (always its own)
//   GET_LIST     the accounts of a client that the caller may read, for a caller who may read
//                the client
//
// Each change is checked in its own order (messages below, in admin_users.cpp) and goes
// through the rights database; passwords are stored as hashes there. A change that
// succeeds writes an Account log line (the caller's name, the address of its session, the
// action, the account changed) when the caller's session is found. Refusals answer
// kAdminRefusalMessage and change nothing.
//
// Threads: under the store lock, as the administration handler runs.
#pragma once

#include "service/server/admin_access.h"
#include "service/server/server_context.h"

class CServerRequest;
class CServerResponse;

// Answers the ZPM_USER request into response's body: a message, or a "text/xml" document
// for GET and GET_LIST. Other sub-verbs set no body.
void AnswerUserRequest(CServerContext& context, const CAdminCaller& caller, CServerRequest& request,
                       CServerResponse& response) REQUIRES(context.StoreLock());
