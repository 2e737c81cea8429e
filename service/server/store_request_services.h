// The request services of the offline server: the rights database's, with the answers of
// the context's book store (library size, field captions, class narrowing) and the
// full-text engine's query XML. Every server context holds its own (CServerContext::Services);
// the local connection installs its context's while it lives.
#pragma once

#include "service/server/rights_request_services.h"

class CStoreRequestServices : public CRightsRequestServices {
 public:
  using CRightsRequestServices::CRightsRequestServices;

  // The store's total chapter count; 0 when there is no store.
  int GetTotalChapterCount() override REQUIRES(CBookStore::GetLock());
  // The query-expression XML of the query parsed with punctuation kept; empty when the
  // text does not parse. Any thread.
  CString QueryToExprXml(const CString& query) override;
  // The store's field captions; none when there is no store.
  std::vector<std::pair<CString, CString>> GetFieldCaptions() override REQUIRES(CBookStore::GetLock());
  // CBookStore::FilterByClassifyEx over table's "classify_PMWT"; false, ids unchanged,
  // when there is no store.
  bool NarrowIdsToClasses(const CString& table, CIntArray& ids, const CString& selection) override
      REQUIRES(CBookStore::GetLock());
  // CBookStore::FilterHitsByClassify over table's "classify_PMWT"; false, hits unchanged,
  // when there is no store.
  bool NarrowHitsToClasses(const CString& table, CIdValueList& hits, const CString& selection) override
      REQUIRES(CBookStore::GetLock());
};
