// The CLIENT verb of the administration handler: adding, changing, removing and reading the
// client institutions of the rights database.
//
//   ADD       a system administrator only; the name is checked (no blank, not empty, unique
//             ignoring case, a name text), then maxUser (1 to 5000), then the validity period
//   MODIFY    a system administrator only; an optional new "client_name" is checked as on
//             ADD (unique among the other clients), then maxUser, the validity period,
//             "imageParam", "maxImageNumber" and the client's existence; the caller cannot
//             change its own client's access kind
//   DELETE    a system administrator only, never of its own client
//   GET       the client for whoever may read it
//   GET_LIST  every client for a system administrator, the caller's own client otherwise
//
// Refusals answer kAdminRefusalMessage and change nothing.
//
// Threads: under the store lock, as the administration handler runs.
#pragma once

#include "service/server/admin_access.h"
#include "service/server/server_context.h"

class CServerRequest;
class CServerResponse;

// Answers the ZPM_CLIENT request into response's body: a message, or a "text/xml" document
// for GET and GET_LIST. Other sub-verbs set no body.
void AnswerClientRequest(CServerContext& context, const CAdminCaller& caller, CServerRequest& request,
                         CServerResponse& response) REQUIRES(context.StoreLock());
