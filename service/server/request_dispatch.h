// Which response answers a parsed request. These live with the responses, above the request
// language, so that the request target needs none of the server.
#pragma once

#include <cstdint>
#include <memory>

#include "service/request/server_request.h"
#include "service/server/server_context.h"
#include "service/server/server_response.h"

// The response for request's verb, owned by the caller: PING touches the session and LOGOUT
// ends it (through the context's request services), each answered by a success message; GET_HTML
// transforms the data document of the result element with the template; the verbs of a
// handler kind get that kind's handler (request_handlers.h), wrapped in a CXsltResponse of
// the template when the route says so and the template is neither empty nor "template.XML";
// every other verb, and a kind without a factory, gets the error page (-202). Null only when
// a handler factory gives none. Writing the result element stores its paging values in
// request. Runs under the store lock, on the thread that owns request.
std::unique_ptr<CServerResponse> CreateHandler(CServerContext& context, CServerRequest& request, uint32_t clientAddress)
    REQUIRES(context.StoreLock());

// The answer to request refused with status: for the sub-verbs LOAD to DELETE a "timeout"
// message made with status; for the client types "web_client", "web_modify", "web_manager"
// and "web_reader" (exactly) the log-on page of that client type, a CXsltResponse of the
// result element with "logError" set to status's text (also stored in request), over the
// context's stylesheets; for any other request the timeout message. Owned by the caller. Runs
// under the store lock, on the thread that owns request.
std::unique_ptr<CServerResponse> CreateLogonResponse(CServerContext& context, CServerRequest& request, int status);
