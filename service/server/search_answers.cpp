/*
 * Turns the ids a search found into what the handlers send: book ids, a classification list, a
 * narrowed book list or a line of the search log. TableOfSearchIds(request) tells whether the ids
 * are chapters or books. An account filter that fails counts as no match, so an error shortens an
 * answer and does not widen it.
 */
#include "service/server/search_answers.h"

#include "common/text_validity.h"
#include "service/library/book_search_columns.h"
#include "service/request/book_table_names.h"
#include "service/server/rights_database.h"
#include "service/server/server_response.h"
#include "storage/fulltext/query_parser.h"

namespace {

constexpr const char16_t* kBookListScheme = u"PMWT";

}  // namespace

CIntArray BookIdsOfSearchIds(CBookStore& store, const CServerRequest& request, const CIntArray& ids)
    REQUIRES(CBookStore::GetLock()) {
  if (TableOfSearchIds(request) == kMetadataTableName) return ids;
  return store.ChapterIdsToBookIds(ids, true);
}

CString SearchClassificationXml(const CServerContext& context, CBookStore& store, CServerRequest& request,
                                bool counted) {
  CIntArray ids = store.SearchBooks(request);
  // Filtering comes before GetCount, so the total in the result element and the counts per class
  // describe the same ids.
  if (!request.GetUserClassifyFilter(ids)) ids.RemoveAll();
  const CString result = request.WriteResultXml(ids.GetCount(), 0);
  const CString& key = request.GetClassifyName();
  const CClassifySchemeRegistry& schemes = context.Schemes();
  return counted ? CServerResponse::ClassifyCountsXml(store, schemes, ids, TableOfSearchIds(request), result, key)
                 : CServerResponse::ClassifyTreeXml(schemes, result, key);
}

void NoteBookListScheme(const CServerContext& context, const CServerRequest& request) {
  // An empty key is passed over silently. Another key is only logged, and the caller goes on
  // filtering.
  if (!request.GetClassifyName().IsEmpty() && request.GetClassifyName() != kBookListScheme) {
    context.Log().Fatal(u"書目只按PMWT分類篩選，不按--%s", MakeLogFieldText(request.GetClassifyName()));
  }
}

CString ClassBookListXml(const CServerContext& context, CBookStore& store, const CServerRequest& request,
                         CIntArray bookIds) {
  NoteBookListScheme(context, request);
  // The account filter runs only if the class filter succeeded. After a failure bookIds may be
  // partly narrowed, so the list is dropped whole.
  const bool narrowed = store.FilterByClassify(kMetadataTableName, kClassColumn, bookIds, request.GetClassifyValue()) &&
                        request.GetUserClassifyFilter(bookIds, kMetadataTableName);
  if (!narrowed || bookIds.IsEmpty()) return u"<books></books>";
  return store.BookListWithTitlesXml(bookIds);
}

void LogSearchQuery(CServerContext& context, const CServerRequest& request, const CString& query,
                    PunctuationMode mode) {
  const std::unique_ptr<CQueryExpr> expression = ParseQuery(query.view(), nullptr, mode);
  // A query that does not parse gives the same empty text as one with nothing to show.
  const CString text = expression ? expression->DisplayText() : CString();
  if (text.IsEmpty()) return;
  CUserRecord* user = context.Rights().FindUserById(request.GetUserId());
  const CSessionRecord* session = user ? user->FindSession(request.GetSessionNumber()) : nullptr;
  CServerHost* host = context.Host();
  if (session && host) host->LogSearch(user->m_name, session->m_address, text);
}
