/*
 * Answers a catalogue search by running the request through the store and shaping the ids or the
 * page for the sub-verb asked. The book and DOI lists turn ids into books, then narrow them by
 * class; the two page sub-verbs let SearchXml do the search and use the total it sets. Past
 * searches live in the session found through the rights database, where REFINE reads an item
 * before it adds a new one.
 */
#include "service/server/search_handler.h"

#include <cstdint>
#include <memory>

#include "service/library/book_search_columns.h"
#include "service/library/book_store.h"
#include "service/request/book_table_names.h"
#include "service/server/client_record.h"
#include "service/server/request_handlers.h"
#include "service/server/rights_database.h"
#include "service/server/search_answers.h"

namespace {

// Keeps the books inside the subtrees of the selection's classes; an empty selection or "0"
// keeps them all. False when a table cannot be opened.
bool KeepBooksInClasses(CBookStore& store, CIntArray& books, const CString& selection) REQUIRES(CBookStore::GetLock()) {
  // Both spellings of "no restriction" leave before a table is touched, so they cannot fail.
  if (selection.IsEmpty() || selection == u"0") return true;
  return store.FilterByClassifyEx(kMetadataTableName, kClassColumn, books, selection);
}

}  // namespace

int CSearchHandler::Process() {
  // The lock is the caller's to take; reading the store pointer on the next line already depends
  // on it.
  m_context.StoreLock().AssertHeld();
  CBookStore* store = m_context.Store();
  if (!store) return 0;
  CServerRequest& request = GetRequest();
  CString body;
  switch (request.GetSubVerbCode()) {
    case RequestSubVerb::kClassification:
      body = SearchClassificationXml(m_context, *store, request, request.GetIntParam(u"match") == 2);
      break;
    case RequestSubVerb::kBookList:
      // Chapter ids must become book ids first, because the class filter looks its ids up in the
      // metadata table.
      body = ClassBookListXml(m_context, *store, request,
                              BookIdsOfSearchIds(*store, request, store->SearchBooks(request)));
      break;
    case RequestSubVerb::kDoiList: body = DoiListXml(*store); break;
    case RequestSubVerb::kMetadataList: body = MetadataListXml(*store); break;
    case RequestSubVerb::kRefine: body = RefineXml(*store); break;
    default: return 0;
  }
  SetBody(0, body, u"text/xml");
  return 0;
}

CString CSearchHandler::DoiListXml(CBookStore& store) {
  CServerRequest& request = GetRequest();
  NoteBookListScheme(m_context, request);
  CIntArray books = BookIdsOfSearchIds(store, request, store.SearchBooks(request));
  // The selections of request, account and client are applied in turn to one list, so a book must
  // pass all that are set. With subtree 2 asked and a client limited to a book elsewhere, nothing
  // remains.
  bool kept = KeepBooksInClasses(store, books, request.GetClassifyValue());
  CRightsDatabase& rights = m_context.Rights();
  if (const CUserRecord* user = rights.FindUserById(request.GetUserId())) {
    kept = kept && KeepBooksInClasses(store, books, user->m_classify);
    if (const CClientRecord* client = rights.FindClientById(user->m_clientId)) {
      kept = kept && KeepBooksInClasses(store, books, client->m_classify);
    }
  }
  // A failed filter stops the later ones and leaves books not fully narrowed, so the list is
  // emptied.
  if (!kept) books.RemoveAll();
  return store.BookDoiListXml(books);
}

CString CSearchHandler::MetadataListXml(CBookStore& store) {
  CServerRequest& request = GetRequest();
  int total = 0;
  const CString page = store.SearchXml(request, total);
  if (request.GetIntParam(u"history") == 1) RecordSearch(total);
  // Paging on through a result has a "start" above 0 and so adds no further log lines.
  if (request.GetIntParam(u"start") == 0) LogSearchQuery(m_context, request, request.GetExpr(), PunctuationMode::kKeep);
  return page;
}

CString CSearchHandler::RefineXml(CBookStore& store) {
  CServerRequest& request = GetRequest();
  const int index = request.GetIntParam(u"doi");
  CUserRecord* user = m_context.Rights().FindUserById(request.GetUserId());
  const CSessionRecord* session = user ? user->FindSession(request.GetSessionNumber()) : nullptr;
  // The sign is tested before the cast, since -1 as a size_t would be a huge index.
  if (session && index >= 0 && index < static_cast<int>(session->GetHistory().size())) {
    session->GetHistory()[static_cast<size_t>(index)].Refine(request);
  }
  // The search must follow Refine, which merges the item into the request: "易" refined by "周" with
  // operator "-" is searched, and recorded, as "(易)-(周)".
  int total = 0;
  const CString page = store.SearchXml(request, total);
  // Unlike METADATA_LIST, this records the search whatever "history" says.
  RecordSearch(total);
  return page;
}

void CSearchHandler::RecordSearch(int total) {
  CServerRequest& request = GetRequest();
  if (CUserRecord* user = m_context.Rights().FindUserById(request.GetUserId())) {
    user->RecordSessionSearch(request, total);
  }
}

void RegisterSearchHandler() {
  SetRequestHandlerFactory(RequestHandlerKind::kSearch,
                           [](CServerContext& context, const CServerRequest& request, uint32_t) {
                             return std::make_unique<CSearchHandler>(context, request);
                           });
}
