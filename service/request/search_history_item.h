// CSearchHistoryItem: one remembered catalogue search of a session, with its two XML
// forms, its description in words and the refinement of a new search by it.
//
// Threads: an item is used by one thread at a time; Describe reads the request services it
// is given (the stylesheet among them), so it runs under the store lock. Callers give the
// services of the request at hand.
#pragma once

#include "platform/cstring.h"
#include "platform/xml_document.h"
#include "service/request/request_services.h"
#include "service/request/server_request.h"

class CSearchHistoryItem {
 public:
  CSearchHistoryItem() = default;

  // The item of a request's search: its "expr" (letter-hex, as stored), "sdate" and
  // "edate" (empty when absent), a copy of its filter list, and total.
  static CSearchHistoryItem FromRequest(const CServerRequest& request, int total);
  // The item of a saved "item" element: the attributes expr, sdate, edate (empty when
  // missing) and total (0 when missing or not a number), and one filter per child element
  // "filter" from its attributes type and value. A null node gives the empty item.
  static CSearchHistoryItem FromSavedXml(const CXmlNode& element);

  // "<item expr='..' sdate='..' edate='..'  total='..' >" with one
  // "<filter type='..' value='..' />" per filter whose name is not empty, and "</item>".
  // Values are escaped.
  CString ToSavedXml() const;
  // "<item no='number' noplus='number + 1' expr='..' sdate='..' edate='..' <filter
  // attributes> total='..' >description</item>"; the filter attributes are
  // " filter_<name>='<value>' " for each named filter (a name repeated is written once).
  // Values and the description (Describe through services) are escaped.
  CString ToListXml(int number, CRequestServices& services) const;

  // The search in words: the expression through the "template.expr" stylesheet when its
  // query XML loads (field names replaced by their captions, one pair of enclosing
  // brackets removed), otherwise spelt out with " and ", " or ", " not " and field
  // captions; then the dates, when both are set. Trimmed. The query XML, the stylesheet
  // and the captions come from services.
  CString Describe(CRequestServices& services) const;

  // Merges the item into request before it is searched: filters the request lacks or has
  // empty, the dates when the request has no "sdate", and the expression combined by the
  // request's "operator" ("+", "|", "-"). Returns true.
  bool Refine(CServerRequest& request) const;

  CString expr;  // letter-hex coded
  CString sdate;
  CString edate;
  CRequestParamList filters;
  int total = 0;
};
