/*
 * Builds the request texts of the measured verbs and times each case two ways: sent through the
 * connection, and as a direct library call on a request parsed beforehand. Each case builder
 * returns a CVerbCases that pairs the texts with a library function. MeasureVerb passes its cases
 * one by one to MeasureCase, which alternates TimeLibrary and TimeConnection, then pools the
 * samples and prints percentiles. The library functions assert the store lock, so they have to be
 * run through TimeLibrary, which takes it. Parsing uses the current data source's session token,
 * so that data source must exist before anything is measured.
 */
#include "bench/local/local_requests.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/latency.h"
#include "common/letter_hex.h"
#include "common/scoped_lock.h"
#include "common/xml_access.h"
#include "platform/utf.h"
#include "service/client/data_source.h"
#include "service/library/book_store.h"
#include "service/library/query_result_cache.h"
#include "service/request/book_table_names.h"
#include "service/server/rights_database.h"
#include "service/server/server_response.h"
#include "storage/tables/classify_scheme_registry.h"

namespace {

constexpr uint32_t kLocalAddress = 0x7F000001;

// The chapter's document, marked or not, as the content handler asks the store for it.
int DocumentUnits(CServerRequest& request, bool marked) {
  CBookStore::GetLock().AssertHeld();  // run by TimeLibrary under the lock
  CBookStore* store = CBookStore::GetInstance();
  const CString doi = request.GetParam(u"doi");
  const CString version = request.GetParam(u"version");
  CString text;
  CString type;
  CString book;
  CString chapter;
  if (marked) {
    store->GetMarkedDocument(request, doi, request.GetSecondExpr(), version, 1, text, type, book, chapter);
  } else {
    store->GetDocument(request, doi, request.GetSecondExpr(), version, 1, text, type, book, chapter);
  }
  return text.GetLength();
}

// The result page of the request's search, as both search handlers ask the store for it.
int ResultPageUnits(CServerRequest& request) {
  CBookStore::GetLock().AssertHeld();  // run by TimeLibrary under the lock
  int total = 0;
  return CBookStore::GetInstance()->SearchXml(request, total).GetLength();
}

// A request text of the verb and its pairs, each "name~value@".
CString RequestText(const CString& verb, const CString& pairs) { return u"request~" + verb + u"@" + pairs; }

// With ARTICLE_LIST the text begins "request~ZPM_FTR.ARTICLE_LIST@expr2~", followed by the encoded
// query. The pairs must end in "@", because ParsedRequest appends its encoding pair directly after
// them.
CString FullTextRequest(const CString& subVerb, const CString& query, const CString& pairs) {
  return RequestText(u"ZPM_FTR." + subVerb, u"expr2~" + EncodeLetterHex(query) + u"@" + pairs);
}

// The case of a search for query.
CRequestCase SearchCase(const CString& query, const CString& request) { return {query, request, query.GetLength()}; }

// The request as the server parses it from the logged-in reader, for the library's calls.
CServerRequest ParsedRequest(const CString& text) {
  CDataSource* connection = CDataSource::CurrentInstance();
  const CString wrapped = u"=user~" + connection->GetSessionToken() + u"@" + text + u"encoding~utf16@";
  // Parsing runs under the store lock but outside the timed span, so its cost shows only on the
  // connection's side.
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request;
  request.ParseRequest(wrapped, kLocalAddress);
  return request;
}

// Both timers call this before their clock starts, so the emptying is not counted. When cold is
// false the cache stays as earlier runs left it.
void EmptyCacheWhen(bool cold) {
  if (cold) CQueryResultCache::GetInstance()->Reset();
}

// The library's call on a copy of the parsed request: its milliseconds, and its units in *units.
double TimeLibrary(const CVerbCases& verb, const CServerRequest& parsed, int* units) {
  // The library function takes a non-const reference, so it gets a copy; parsed stays unchanged
  // for the next run, and the copying is not timed.
  CServerRequest request = parsed;
  EmptyCacheWhen(verb.cold);
  // The clock starts before the lock is taken, so waiting for the lock counts. The inner block
  // releases it again before the time is read.
  const auto start = std::chrono::steady_clock::now();
  {
    CScopedLock hold(&CBookStore::GetLock());
    *units = verb.library(request);
  }
  return bench::SecondsSince(start) * 1000;
}

// The request through the connection: its milliseconds; *units the reply's, -1 when it failed.
double TimeConnection(const CVerbCases& verb, const CString& text, int* units) {
  EmptyCacheWhen(verb.cold);
  CString type;
  CString reply;
  const auto start = std::chrono::steady_clock::now();
  const int status = CDataSource::SendUserRequest(text, type, reply);
  const double ms = bench::SecondsSince(start) * 1000;
  *units = status == 0 ? reply.GetLength() : -1;
  return ms;
}

// The vectors hold the timed runs only, while the two unit counts come from the untimed first run.
struct CCaseTimes {
  std::vector<double> libraryMs;
  std::vector<double> connectionMs;
  int libraryUnits = 0;
  int replyUnits = 0;
  bool failed = false;
};

// Parses the request once, then runs both ways in turn, so that a slow spell of the machine falls
// on both sets of samples rather than on one.
CCaseTimes MeasureCase(const CVerbCases& verb, const CRequestCase& item, int runs) {
  CCaseTimes times;
  const CServerRequest parsed = ParsedRequest(item.request);
  // The first run each way drops its milliseconds and keeps its units, so first-use costs stay out
  // of the samples.
  TimeLibrary(verb, parsed, &times.libraryUnits);
  TimeConnection(verb, item.request, &times.replyUnits);
  for (int run = 0; run < runs; ++run) {
    int units = 0;
    times.libraryMs.push_back(TimeLibrary(verb, parsed, &units));
    times.connectionMs.push_back(TimeConnection(verb, item.request, &units));
    // TimeConnection has overwritten the library's units by now, so this tests the reply: -1 for a
    // nonzero status, 0 for an empty text. The sample of a failed run stays in the vector.
    if (units <= 0) times.failed = true;
  }
  if (times.replyUnits <= 0) times.failed = true;
  return times;
}

void Append(std::vector<double>* pool, const std::vector<double>& ms) {
  pool->insert(pool->end(), ms.begin(), ms.end());
}

// "p50 … ms p99 … ms" of the samples.
std::string Figures(const std::vector<double>& ms) {
  // snprintf cuts the text at 63 characters; "p50 12.345 ms p99 67.890 ms" takes 27.
  char text[64];
  std::snprintf(text, sizeof text, "p50 %.3f ms p99 %.3f ms", bench::Percentile(ms, 0.5), bench::Percentile(ms, 0.99));
  return text;
}

void PrintTarget(const char* verb, const char* which, const std::vector<double>& ms, double target) {
  // A pool is empty when no case has that term length, and a target of 0 means none is set;
  // neither prints a line.
  if (ms.empty() || target <= 0) return;
  const double p99 = bench::Percentile(ms, 0.99);
  std::printf("summary\t%s%s through the connection\t%zu runs\tp99 %.3f ms\ttarget p99 < %g ms: %s\n", verb, which,
              ms.size(), p99, target, p99 < target ? "met" : "NOT met");
}

}  // namespace

// The request is "request~ZPM_PING@" with no further pairs. The units are the value TouchSession
// returns, not a text length.
CVerbCases PingCases() {
  CVerbCases verb{"PING",
                  false,
                  0,
                  [](CServerRequest& request) {
                    CBookStore::GetLock().AssertHeld();  // TimeLibrary holds it
                    return CRightsDatabase::GetInstance()->TouchSession(request.GetUserId(),
                                                                        request.GetSessionNumber());
                  },
                  {}};
  verb.cases.push_back({u"session", RequestText(u"ZPM_PING", u"")});
  return verb;
}

// The doi pair written here is the one DocumentUnits reads back from the parsed request. With a
// target of 0 the verb gets no percentile verdict.
CVerbCases PageCases(const std::vector<CString>& chapterDois) {
  CVerbCases verb{"PAGE", false, 0, [](CServerRequest& request) { return DocumentUnits(request, false); }, {}};
  for (const CString& doi : chapterDois) verb.cases.push_back({doi, RequestText(u"ZPM_PAGE", u"doi~" + doi + u"@")});
  return verb;
}

// The term length kept with each case lets MeasureVerb judge terms of 1 and 2 characters
// separately against the 20 ms target.
CVerbCases MarkedPageCases(const std::vector<std::pair<CString, CString>>& chapterTerms) {
  CVerbCases verb{
      "DOCUMENT with hits marked", false, 20, [](CServerRequest& request) { return DocumentUnits(request, true); }, {}};
  for (const auto& [doi, term] : chapterTerms) {
    verb.cases.push_back({doi + u" " + term,
                          RequestText(u"ZPM_DOCUMENT", u"doi~" + doi + u"@expr2~" + EncodeLetterHex(term) + u"@"),
                          term.GetLength()});
  }
  return verb;
}

// The library side makes two store calls, the book's record and the document named by the DOI plus
// "/__TOC", and adds both lengths. A record of 300 units and a table of 2000 give 2300.
CVerbCases TocCases(const std::vector<CString>& bookDois) {
  CVerbCases verb{"TOC",
                  false,
                  0,
                  [](CServerRequest& request) {
                    CBookStore::GetLock().AssertHeld();  // run by TimeLibrary under the lock
                    CBookStore* store = CBookStore::GetInstance();
                    const CString doi = request.GetParam(u"doi");
                    const CString record = store->GetBookDataByDoi(store->FindDatabaseOfDoi(doi), doi);
                    CString table;
                    CString type;
                    CString book;
                    CString chapter;
                    store->GetMarkedDocument(request, doi + u"/__TOC", u"", u"", 1, table, type, book, chapter);
                    return record.GetLength() + table.GetLength();
                  },
                  {}};
  for (const CString& doi : bookDois) verb.cases.push_back({doi, RequestText(u"ZPM_TOC", u"doi~" + doi + u"@")});
  return verb;
}

// The verb is cold, so the result cache is emptied before each run and a repeated name is not
// answered from it.
CVerbCases CatalogueCases(const std::vector<CString>& names) {
  CVerbCases verb{"catalogue search first page", true, 0, ResultPageUnits, {}};
  for (const CString& name : names) {
    verb.cases.push_back(SearchCase(
        name, RequestText(u"ZPM_SEARCH.METADATA_LIST", u"expr~" + EncodeLetterHex(name) + u"@start~0@number~10@")));
  }
  return verb;
}

// Cold as well, with a 150 ms target; start 0 and number 10 ask for the first ten chapters.
CVerbCases FullTextCases(const std::vector<CString>& queries) {
  CVerbCases verb{"full-text first page", true, 150, ResultPageUnits, {}};
  for (const CString& query : queries) {
    verb.cases.push_back(
        SearchCase(query, FullTextRequest(u"ARTICLE_LIST", query, u"start~0@number~10@match~1@context~1@")));
  }
  return verb;
}

CVerbCases ClassCountCases(const std::vector<CString>& queries) {
  CVerbCases verb{"full-text class counts",
                  true,
                  0,
                  [](CServerRequest& request) {
                    CBookStore::GetLock().AssertHeld();  // run by TimeLibrary under the lock
                    CBookStore& store = *CBookStore::GetInstance();
                    CIdValueList hits = store.SearchChapters(request);
                    // When the filter call returns false the hits are dropped, so the counts and
                    // the total written into extra are those of an empty result. The total is
                    // taken after this step for that reason.
                    if (!request.GetUserClassifyHitFilter(hits)) hits.clear();
                    const CString extra = request.WriteResultXml(static_cast<int>(hits.size()), 0);
                    return CServerResponse::ClassifyHitCountsXml(store, *CClassifySchemeRegistry::GetInstance(), hits,
                                                                 kContentTableName, extra, request.GetClassifyName())
                        .GetLength();
                  },
                  {}};
  for (const CString& query : queries) {
    verb.cases.push_back(SearchCase(query, FullTextRequest(u"CLASSIFICATION", query, u"classify_PMWT~0@match~3@")));
  }
  return verb;
}

// Sends the same search as FullTextCases but without the context pair. A nonzero status, a reply
// that does not load as XML and a page without section DOIs all give the empty string, so a caller
// cannot tell them apart.
CString FirstHitChapter(const CString& query) {
  CString type;
  CString reply;
  const CString text = FullTextRequest(u"ARTICLE_LIST", query, u"start~0@number~10@match~1@");
  if (CDataSource::SendUserRequest(text, type, reply) != 0) return {};
  CXmlDocumentPtr page = LoadXmlString(reply.view());
  if (!page) return {};
  const std::vector<CXmlNode> sections = page->SelectNodes(u"//section/@DOI");
  return sections.empty() ? CString() : sections.front().GetText();
}

// Prints one line for each case as it is measured, then the summary over the pools, where every
// case weighs the same because each adds the same number of samples.
void MeasureVerb(const CVerbCases& verb, int runs) {
  std::printf("\n%s\tlibrary units\treply units\tlibrary ms p50/p99\tconnection ms p50/p99\tadded p50 ms\n", verb.verb);
  std::vector<double> libraryPool;
  std::vector<double> connectionPool;
  // Indexed by term length; entry 0 stays empty, since only lengths 1 and 2 are added.
  std::vector<double> byTermLength[3];
  std::vector<double> added;
  int failed = 0;
  for (const CRequestCase& item : verb.cases) {
    const CCaseTimes times = MeasureCase(verb, item, runs);
    // The difference of the two medians of one case: 1.4 ms through the connection and 0.9 ms in
    // the library give 0.5 ms added. It can be negative when noise exceeds the cost.
    const double difference = bench::Percentile(times.connectionMs, 0.5) - bench::Percentile(times.libraryMs, 0.5);
    std::printf("%s\t%d\t%d\t%s\t%s\t%.3f%s\n", orvi::Utf16ToUtf8(item.label).c_str(), times.libraryUnits,
                times.replyUnits, bench::Cell(times.libraryMs).c_str(), bench::Cell(times.connectionMs).c_str(),
                difference, times.failed ? "\tFAILED" : "");
    if (times.failed) ++failed;
    Append(&libraryPool, times.libraryMs);
    Append(&connectionPool, times.connectionMs);
    // The test also keeps the index inside the array: a term of 3 or more characters counts only
    // in the overall pool.
    if (item.termLength == 1 || item.termLength == 2) Append(&byTermLength[item.termLength], times.connectionMs);
    added.push_back(difference);
  }
  // With no cases added is empty, and max_element below would return its end, which must not be
  // dereferenced.
  if (verb.cases.empty()) return;
  // The median of the cases' own differences, not the difference of the pooled medians, so a mix
  // of fast and slow cases does not distort it.
  const double medianAdded = bench::Percentile(added, 0.5);
  std::printf(
      "summary\t%s\t%zu cases\tlibrary %s\tconnection %s\tadded at the median %.3f ms (largest %.3f ms)"
      "\ttarget added < 1 ms: %s\n",
      verb.verb, verb.cases.size(), Figures(libraryPool).c_str(), Figures(connectionPool).c_str(), medianAdded,
      *std::max_element(added.begin(), added.end()), medianAdded < 1 ? "met" : "NOT met");
  PrintTarget(verb.verb, "", connectionPool, verb.targetP99Ms);
  PrintTarget(verb.verb, ", 1-character terms", byTermLength[1], verb.targetP99Ms);
  PrintTarget(verb.verb, ", 2-character terms", byTermLength[2], verb.targetP99Ms);
  if (failed > 0) std::printf("summary\t%s\t%d cases FAILED (no reply or an empty one)\n", verb.verb, failed);
}
