// Where the dispatch finds the handlers of the verbs: each kind of handler registers a
// factory here when its module starts, and CreateHandler (request_dispatch.h) routes each verb
// to the factory of its kind. A kind without a factory answers like an unknown verb.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "service/request/server_request.h"

class CServerContext;
class CServerResponse;

// The kinds of handler, one per handler class (and the log-in answer).
enum class RequestHandlerKind {
  kHistory,   // CHistoryHandler
  kContent,   // CContentHandler
  kData,      // CDataHandler
  kAdmin,     // CAdminHandler
  kSearch,    // CSearchHandler
  kClassify,  // CClassifyHandler
  kStat,      // CStatHandler
  kLogin,     // the LOGIN answer
};
inline constexpr int kRequestHandlerKindCount = 8;

// Makes the handler of a request with the server's context, a new response owned by the
// caller; null only when memory runs out. The response keeps its own copy of request.
using RequestHandlerFactory = std::function<std::unique_ptr<CServerResponse>(
    CServerContext& context, const CServerRequest& request, uint32_t clientAddress)>;

// Where a verb goes: to a handler of kind, wrapped in the request's stylesheet template
// when wrapped is true.
struct RequestHandlerRoute {
  RequestHandlerKind kind;
  bool wrapped;
};

// The route of a verb; false for verbs that no handler serves (PING, LOGOUT and GET_HTML are
// answered by the dispatch itself; CHAR_IMAGE, DATABASE_CLEAR and kNone get the error page).
// Pure; any thread.
bool FindRequestHandlerRoute(RequestVerb verb, RequestHandlerRoute* route);

// Installs the factory of a kind (an empty function removes it) and returns the previous
// one. Any thread; install at start-up, before requests are served.
RequestHandlerFactory SetRequestHandlerFactory(RequestHandlerKind kind, RequestHandlerFactory factory);
// A copy of the factory of a kind; empty when none is installed. Any thread.
RequestHandlerFactory GetRequestHandlerFactory(RequestHandlerKind kind);

// Installs a factory for a scope and puts the previous one back at its end.
class ScopedRequestHandlerFactory {
 public:
  ScopedRequestHandlerFactory(RequestHandlerKind kind, RequestHandlerFactory factory)
      : m_kind(kind), m_previous(SetRequestHandlerFactory(kind, std::move(factory))) {}
  ~ScopedRequestHandlerFactory() { SetRequestHandlerFactory(m_kind, std::move(m_previous)); }
  ScopedRequestHandlerFactory(const ScopedRequestHandlerFactory&) = delete;
  ScopedRequestHandlerFactory& operator=(const ScopedRequestHandlerFactory&) = delete;

 private:
  RequestHandlerKind m_kind;
  RequestHandlerFactory m_previous;
};
