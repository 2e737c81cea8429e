// The entry of the in-process request server that the local connection hands each request
// text to: parse, session check, one request-log line, the response for the verb run under
// the store lock, and the reply (server_reply.h).
//
// Threads: any thread may call the entry. Each call holds the store lock for its whole
// work (the local connection already holds it; the lock is re-entrant), so requests of
// two threads are served one after the other.
#pragma once

#include <cstdint>
#include <memory>

#include "common/status_codes.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "service/request/server_request.h"
#include "service/server/server_response.h"

// Serves one request text from clientAddress (IPv4, first number most significant).
// Returns 0 with the reply: kind, contentType, length and buffer (owned by the caller;
// null with length 0 for an empty byte answer). Otherwise the failing status with buffer
// null and length 0 (kind and contentType then unchanged): the session's status for a
// request without a valid session (only LOGIN, LOGOUT and token-less DATA are served
// without one), status::kBadParameter for a text too long or a verb that nothing serves, a handler's own
// status. Every request, also a refused one, writes its line to the month's request log
// of the current connection's data folder; passwords, tokens and the LOGIN password never
// reach it.
int ServeLocalRequest(const CString& text, uint32_t clientAddress, int& kind, CString& contentType, int& length,
                      std::unique_ptr<BYTE[]>& buffer);

// Runs response's Process while holding the store lock and returns its status.
int RunHandlerLocked(const CServerRequest& request, CServerResponse& response);

// The answer to a request text refused with status (non-zero) by parsing or the session
// check: the text is parsed again and answered by CreateLogonResponse (request_dispatch.h).
// 0 with a reply (a log-on page), or the status the log-on response gives, with no reply.
int ReplyLogonRequired(int status, const CString& text, uint32_t clientAddress, int& kind, CString& contentType,
                       int& length, std::unique_ptr<BYTE[]>& buffer);
