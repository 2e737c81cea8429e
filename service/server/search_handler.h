// CSearchHandler: the catalogue search verb ZPM_SEARCH of the in-process server. Its
// sub-verbs answer the result pages of a catalogue search, the books and the DOIs of the books
// that match, the classification tree of the matches with counts, and the refinement of an
// earlier search of the session; it keeps the session's search history and writes the search
// log.
//
// Threads: Process runs under the store lock, on the thread serving the request.
#pragma once

#include "service/server/server_context.h"
#include "service/server/server_response.h"

class CBookStore;

class CSearchHandler : public CServerResponse {
 public:
  // context must outlive the handler.
  CSearchHandler(CServerContext& context, const CServerRequest& request)
      : CServerResponse(request), m_context(context) {}

  // 0 always; every answer is a "text/xml" text body, an empty one where the store or a
  // classification list answers nothing. A sub-verb it does not serve gets no body.
  //  CLASSIFICATION: the tree of the matches the account may see, with their counts when
  //    "match" is 2 (SearchClassificationXml);
  //  BOOK_LIST: the matching books in the request's classes and the account's
  //    (ClassBookListXml);
  //  DOI_LIST: the DOIs of the matching books inside the classes of the request, of the
  //    account and of its client, each selection that is empty or "0" passed over;
  //  METADATA_LIST: the result page; with "history" 1 the session's history takes the search,
  //    and the first page ("start" 0) writes the search-log line of "expr";
  //  REFINE: the result page of the request merged with the session's history item "doi" (an
  //    index; the request as it is when the session has no such item), which then becomes
  //    the newest history item.
  int Process() override;

 private:
  CString DoiListXml(CBookStore& store) REQUIRES(m_context.StoreLock());
  CString MetadataListXml(CBookStore& store) REQUIRES(m_context.StoreLock());
  CString RefineXml(CBookStore& store) REQUIRES(m_context.StoreLock());
  // Adds the request's search with total to the history of the account's session.
  void RecordSearch(int total) REQUIRES(m_context.StoreLock());
  CServerContext& m_context;
};

// Registers the factory of CSearchHandler (RequestHandlerKind::kSearch). Call once when the
// request server starts, before requests are served; any thread.
void RegisterSearchHandler();
