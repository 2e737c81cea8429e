// The entry of the in-process request server that the local connection hands each request
// text to: parse, session check, one request-log line, the response for the verb run under
// the store lock, and the reply (server_reply.h).
//
// Threads: any thread may call the entry, with the store lock held (as the local connection
// does) or not. Each call takes the lock (re-entrant) and holds it for its whole work, so
// requests of two threads are served one after the other.
#pragma once

#include <cstdint>
#include <memory>

#include "common/status_codes.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "service/request/server_request.h"
#include "service/server/server_context.h"
#include "service/server/server_response.h"

// Serves one request text from clientAddress (IPv4, first number most significant) with the
// world of context: the request is parsed with the context's request services
// (CServerContext::Services), whatever services are installed process-wide.
// Returns 0 with the reply: kind, contentType, length and buffer (owned by the caller;
// null with length 0 for an empty byte answer). Otherwise the failing status with buffer
// null and length 0 (kind and contentType then unchanged): the session's status for a
// request without a valid session (only LOGIN, LOGOUT and token-less DATA are served
// without one), status::kBadParameter for a text too long or a verb that nothing serves, a handler's own
// status. Every request, also a refused one, writes its line to the month's request log
// of the context's host; passwords, tokens and the LOGIN password never reach it.
int ServeLocalRequest(CServerContext& context, const CString& text, uint32_t clientAddress, int& kind,
                      CString& contentType, int& length, std::unique_ptr<BYTE[]>& buffer);
