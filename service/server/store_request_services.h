// The request services of the offline server: the rights database's, with the book
// store's answers (library size, field captions, class narrowing) and the full-text
// engine's query XML. The local connection installs them at start-up in place of
// InstallRightsRequestServices.
#pragma once

#include "service/server/rights_request_services.h"

class CStoreRequestServices : public CRightsRequestServices {
 public:
  // The store's total chapter count; 0 when there is no store.
  int GetTotalChapterCount() override;
  // The query-expression XML of the query parsed with punctuation kept; empty when the
  // text does not parse.
  CString QueryToExprXml(const CString& query) override;
  // The store's field captions; none when there is no store.
  std::vector<std::pair<CString, CString>> GetFieldCaptions() override;
  // CBookStore::FilterByClassifyEx over table's "classify_PMWT"; false, ids unchanged,
  // when there is no store.
  bool NarrowIdsToClasses(const CString& table, CIntArray& ids, const CString& selection) override;
  // CBookStore::FilterHitsByClassify over table's "classify_PMWT"; false, hits unchanged,
  // when there is no store.
  bool NarrowHitsToClasses(const CString& table, CIdValueList& hits, const CString& selection) override;
};

// Installs the one process-wide CStoreRequestServices (SetRequestServices) and returns the
// services installed before (null for the defaults). Call once at start-up, before
// requests are served; any thread.
CRequestServices* InstallStoreRequestServices();
