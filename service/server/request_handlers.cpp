/*
 * Joins verbs to handlers in two steps: a constant table gives each routed verb its kind and
 * wrapping, and a registry holds one factory slot for each kind. The table needs no lock because
 * it never changes; the registry is shared between threads, so its slots are reached under its
 * mutex.
 */
#include "service/server/request_handlers.h"

#include <array>

#include "platform/mutex.h"
#include "service/server/server_response.h"

namespace {

struct VerbRoute {
  RequestVerb verb;
  RequestHandlerKind kind;
  bool wrapped;
};

// Searched from the top with the first match winning, so a second row for the same verb would have
// no effect. Within this table the kData and kLogin rows are unwrapped and the rest are wrapped.
constexpr VerbRoute kRoutes[] = {
    {RequestVerb::kHistory, RequestHandlerKind::kHistory, true},
    {RequestVerb::kClassId, RequestHandlerKind::kContent, true},
    {RequestVerb::kDictionary, RequestHandlerKind::kContent, true},
    {RequestVerb::kMetadata, RequestHandlerKind::kContent, true},
    {RequestVerb::kToc, RequestHandlerKind::kContent, true},
    {RequestVerb::kDocument, RequestHandlerKind::kContent, true},
    {RequestVerb::kPage, RequestHandlerKind::kContent, true},
    {RequestVerb::kRecord, RequestHandlerKind::kContent, true},
    {RequestVerb::kUserInfo, RequestHandlerKind::kContent, true},
    {RequestVerb::kFile, RequestHandlerKind::kContent, true},
    {RequestVerb::kMessage, RequestHandlerKind::kContent, true},
    {RequestVerb::kGetTotal, RequestHandlerKind::kData, false},
    {RequestVerb::kGetFile, RequestHandlerKind::kData, false},
    {RequestVerb::kResource, RequestHandlerKind::kData, false},
    {RequestVerb::kData, RequestHandlerKind::kData, false},
    {RequestVerb::kDocumentMatch, RequestHandlerKind::kData, false},
    {RequestVerb::kOnlineUser, RequestHandlerKind::kAdmin, true},
    {RequestVerb::kLogoutForce, RequestHandlerKind::kAdmin, true},
    {RequestVerb::kGetAuthUser, RequestHandlerKind::kAdmin, true},
    {RequestVerb::kLib, RequestHandlerKind::kAdmin, true},
    {RequestVerb::kIpAddress, RequestHandlerKind::kAdmin, true},
    {RequestVerb::kClient, RequestHandlerKind::kAdmin, true},
    {RequestVerb::kUser, RequestHandlerKind::kAdmin, true},
    {RequestVerb::kSetting, RequestHandlerKind::kAdmin, true},
    {RequestVerb::kLogin, RequestHandlerKind::kLogin, false},
    {RequestVerb::kSearch, RequestHandlerKind::kSearch, true},
    {RequestVerb::kFtr, RequestHandlerKind::kClassify, true},
    {RequestVerb::kStat, RequestHandlerKind::kStat, true},
};

struct Registry {
  CMutex mutex;
  // The slots start as empty functions, which is how a kind without a factory is recognised.
  std::array<RequestHandlerFactory, kRequestHandlerKindCount> factories GUARDED_BY(mutex);
};

// The registry is built on the first call, so a module that registers during static initialisation
// finds it ready whatever the order of the modules.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Relies on the kinds counting up from 0 without gaps. kLogin is 7, the last slot of 8; a new kind
// needs kRequestHandlerKindCount raised too, or its index runs past the array.
size_t IndexOf(RequestHandlerKind kind) { return static_cast<size_t>(kind); }

}  // namespace

bool FindRequestHandlerRoute(RequestVerb verb, RequestHandlerRoute* route) {
  for (const VerbRoute& entry : kRoutes) {
    if (entry.verb != verb) continue;
    *route = {entry.kind, entry.wrapped};
    return true;
  }
  return false;
}

RequestHandlerFactory SetRequestHandlerFactory(RequestHandlerKind kind, RequestHandlerFactory factory) {
  Registry& registry = TheRegistry();
  CMutexLock guard(registry.mutex);
  // After the swap the parameter holds the previous factory, which is returned, so the old
  // function is not destroyed while the mutex is held.
  std::swap(registry.factories[IndexOf(kind)], factory);
  return factory;
}

RequestHandlerFactory GetRequestHandlerFactory(RequestHandlerKind kind) {
  Registry& registry = TheRegistry();
  CMutexLock guard(registry.mutex);
  // The returned copy is made before the guard releases the mutex.
  return registry.factories[IndexOf(kind)];
}
