#include "service/server/store_request_services.h"

#include <memory>

#include "service/library/book_search_columns.h"
#include "service/library/book_store.h"
#include "service/server/server_context.h"
#include "storage/fulltext/query_parser.h"

int CStoreRequestServices::GetTotalChapterCount() {
  m_context.StoreLock().AssertHeld();  // called through the seam, out of the analysis' sight
  CBookStore* store = m_context.Store();
  return store ? store->GetTotalChapterCount() : 0;
}

CString CStoreRequestServices::QueryToExprXml(const CString& query) {
  const std::unique_ptr<CQueryExpr> root = ParseQuery(query.view(), nullptr, PunctuationMode::kKeep);
  return root ? root->ToXml() : CString();
}

std::vector<std::pair<CString, CString>> CStoreRequestServices::GetFieldCaptions() {
  m_context.StoreLock().AssertHeld();  // called through the seam, out of the analysis' sight
  CBookStore* store = m_context.Store();
  return store ? store->GetFieldCaptions() : std::vector<std::pair<CString, CString>>();
}

bool CStoreRequestServices::NarrowIdsToClasses(const CString& table, CIntArray& ids, const CString& selection) {
  m_context.StoreLock().AssertHeld();  // called through the seam, out of the analysis' sight
  CBookStore* store = m_context.Store();
  return store && store->FilterByClassifyEx(table, kClassColumn, ids, selection);
}

bool CStoreRequestServices::NarrowHitsToClasses(const CString& table, CIdValueList& hits, const CString& selection) {
  m_context.StoreLock().AssertHeld();  // called through the seam, out of the analysis' sight
  CBookStore* store = m_context.Store();
  return store && store->FilterHitsByClassify(table, kClassColumn, hits, selection);
}
