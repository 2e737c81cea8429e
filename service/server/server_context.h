// CServerContext: the world of the in-process request server, handed to the request entry
// (ServeLocalRequest) and to every handler: the store and its lock, the rights database, the
// search-result and stylesheet caches, the connection it answers for (CServerHost: the
// folders, limits and logs) and the request services its requests are parsed with. The local
// connection builds it at start-up.
//
// The store is the process's (CBookStore::GetInstance), reached only through Store under the
// store lock. The error log and the classification schemes are the process's too, found on each
// call, since either may be released and made again while the connection lives. The other
// objects are the ones given, which must outlive the context.
//
// Threads: the store, the rights database and the caches' callers hold the store lock
// (StoreLock), which the entry takes once per request.
#pragma once

#include "common/error_log.h"
#include "common/xsl_template_cache.h"
#include "platform/cstring.h"
#include "platform/thread_annotations.h"
#include "service/library/book_store.h"
#include "service/library/query_result_cache.h"
#include "service/library/store_lock.h"
#include "service/server/rights_database.h"
#include "service/server/server_host.h"
#include "service/server/store_request_services.h"
#include "storage/tables/classify_scheme_registry.h"

class CServerContext {
 public:
  // host may be null: the server then has no folders, no limits beyond the defaults, and
  // writes no log. The rights database answers for host from now on (SetServerHost).
  // services, when given, stand in for the context's own (a test's fakes) and must outlive it.
  CServerContext(CServerHost* host, CRightsDatabase& rights, CQueryResultCache& results, CXslTemplateCache& templates,
                 CRequestServices* services = nullptr);
  CServerContext(const CServerContext&) = delete;
  CServerContext& operator=(const CServerContext&) = delete;

  // The store lock (CBookStore::GetLock), so that REQUIRES(context.StoreLock()) and the store's
  // and rights database's own REQUIRES name the one lock.
  CStoreLock& StoreLock() const RETURN_CAPABILITY(CBookStore::GetLock()) { return CBookStore::GetLock(); }
  // The process's store; null when there is none.
  CBookStore* Store() const REQUIRES(CBookStore::GetLock()) { return CBookStore::GetInstance(); }
  CRightsDatabase& Rights() const REQUIRES(CBookStore::GetLock()) { return m_rights; }
  CQueryResultCache& ResultCache() const { return m_results; }
  CXslTemplateCache& Templates() const { return m_templates; }
  // The log sink of the request path (CErrorLog::GetInstance); any thread.
  CErrorLog& Log() const { return *CErrorLog::GetInstance(); }
  // The loaded classification schemes (CClassifySchemeRegistry::GetInstance), used under the
  // store lock.
  CClassifySchemeRegistry& Schemes() const { return *CClassifySchemeRegistry::GetInstance(); }
  // The connection; null when the server answers for none.
  CServerHost* Host() const { return m_host; }
  // The request services of this context: its own store services over itself (or those given
  // in their place). The entry parses its requests with them and the dispatch touches and ends
  // sessions through them, whatever services are installed process-wide. Any thread; their
  // calls but GetTemplate need the store lock.
  CRequestServices& Services() const { return *m_services; }

  // The host's folders; empty without one.
  CString ProgramFolder() const;
  CString DataFolder() const;

 private:
  CServerHost* m_host;
  CRightsDatabase& m_rights;
  CQueryResultCache& m_results;
  CXslTemplateCache& m_templates;
  CStoreRequestServices m_ownServices{*this};
  CRequestServices* m_services;
};
