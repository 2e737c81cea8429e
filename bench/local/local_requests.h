// The requests of local_bench, each beside the library call that answers it, and their
// measurement: every case is sent as the reader sends it (CDataSource::SendUserRequest through
// the local connection: parsing, session check, dispatch, the handler, the reply and the
// request log) and, alternating with it, the same request parsed once beforehand is answered by
// the store's own call under the store lock, so that the difference is the request layer's cost.
#pragma once

#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "service/request/server_request.h"

struct CRequestCase {
  CString label;       // what it asks for: a DOI, a query, a DOI and a term
  CString request;     // the request text without the session part
  int termLength = 0;  // characters of its search term; 0 without one
};

struct CVerbCases {
  const char* verb = "";   // as the summary names it
  bool cold = false;       // the search-result cache emptied before each run, so every run searches
  double targetP99Ms = 0;  // the connection's 99th percentile held against it; 0: none
  // The library's answer to the parsed request of a case: the units of its text.
  std::function<int(CServerRequest& request)> library;
  std::vector<CRequestCase> cases;
};

// PING: the session touch of the rights database.
CVerbCases PingCases();
// PAGE of each chapter: the store's document.
CVerbCases PageCases(const std::vector<CString>& chapterDois);
// DOCUMENT of each chapter with the hits of its term marked (chapter DOI, term).
CVerbCases MarkedPageCases(const std::vector<std::pair<CString, CString>>& chapterTerms);
// TOC of each book: its record and its table of contents.
CVerbCases TocCases(const std::vector<CString>& bookDois);
// The catalogue search's first page of ten books, for each author name.
CVerbCases CatalogueCases(const std::vector<CString>& names);
// The full-text search's first page of ten chapters with snippets, for each query.
CVerbCases FullTextCases(const std::vector<CString>& queries);
// The class tree of a full-text search's hits with the chapters and hits per class.
CVerbCases ClassCountCases(const std::vector<CString>& queries);

// The DOI of the first chapter the full-text search for query lists, through the connection;
// empty when it finds none.
CString FirstHitChapter(const CString& query);

// Runs each case of the verb runs times each way, after one untimed run each way, and prints a
// line a case, then the verb's "summary" lines: medians and 99th percentiles of both ways, the
// cost the request layer adds at the median (target under 1 ms), and the connection's 99th
// percentile against the verb's target, over all cases and by term length 1 and 2.
void MeasureVerb(const CVerbCases& verb, int runs);
