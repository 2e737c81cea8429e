/*
 * Builds the search and read requests, runs them on the library under the store lock and times
 * them. Each operation starts from SearchRequest, adds its encoded expression and reduces the
 * answer to a count and a size. TimeRuns repeats any such operation; the shared search-result
 * cache, emptied or left filled, decides what a repeat measures.
 */
#include "bench/library/library_searches.h"

#include <chrono>
#include <memory>

#include "bench/latency.h"
#include "common/letter_hex.h"
#include "common/scoped_lock.h"
#include "service/library/book_table_schemas.h"
#include "service/library/global_id.h"
#include "service/library/query_result_cache.h"
#include "service/request/server_request.h"
#include "storage/tables/classify_scheme_registry.h"

namespace {

// A search request of the verb, paged at its first ten records.
CServerRequest SearchRequest(const char16_t* verb, const CString& classes) {
  CServerRequest request;
  request.SetParam(u"request", verb);
  request.SetParam(u"start", u"0");
  request.SetParam(u"number", u"10");
  // Without a class the parameter is left out altogether, not sent empty.
  if (!classes.IsEmpty()) request.SetParam(u"classify_PMWT", classes);
  // CBenchRequestServices answers true for this user id alone, so the id and the services in scope
  // belong together.
  request.SetUser(CBenchRequestServices::kUserId, 1);
  return request;
}

CServerRequest FullTextRequest(const CString& query, const CString& classes) {
  CServerRequest request = SearchRequest(u"ZPM_FTR.ARTICLE_LIST", classes);
  request.SetParam(u"expr2", EncodeLetterHex(query));
  request.SetParam(u"match", u"1");
  request.SetParam(u"context", u"1");  // snippets in every section
  return request;
}

// The class tree of the chapters of the hits, with their chapter and hit counts (database 1).
CString ClassCountsXml(CBenchLibrary* library, const CIdValueList& hits) REQUIRES(CBookStore::GetLock()) {
  const CStoreTable* content = library->OpenTableForSearch(1, kContentTableName);
  const CClassifyScheme* scheme = CClassifySchemeRegistry::GetInstance()->FindScheme(u"PMWT");
  // Without the table or the scheme the document is empty, and FullTextPage then reports the size
  // of the page alone.
  if (!content || !scheme) return {};
  std::vector<CHitPair> pairs;
  pairs.reserve(hits.size());
  // The hits carry global chapter ids, while the table counts by its own rows. The rows are looked
  // up in database 1 whatever the id, so the hits must come from that database.
  for (const auto& [chapterId, matches] : hits) pairs.push_back({RowOfGlobalId(chapterId), matches});
  return scheme->TreeXmlWithCountPairs(content->CountHitsByClass(u"classify_PMWT", pairs), {});
}

}  // namespace

CFound CataloguePage(CLocalLibrary* library, const CString& expression, const CString& classes) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request = SearchRequest(u"ZPM_SEARCH", classes);
  request.SetParam(u"expr", EncodeLetterHex(expression));
  CFound found;
  found.documentSize = library->SearchXml(request, found.count).GetLength();
  return found;
}

CFound FullTextPage(CBenchLibrary* library, const CString& query, const CString& classes) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request = FullTextRequest(query, classes);
  CFound found;
  found.documentSize = library->SearchXml(request, found.count).GetLength();
  // The page holds ten records at most, so the whole hit list is asked for with the same request.
  // The size is the sum of both documents: 9000 and 1000 units give 10000.
  found.documentSize += ClassCountsXml(library, library->SearchChapters(request)).GetLength();
  return found;
}

CIdValueList FullTextHits(CLocalLibrary* library, const CString& query) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request = FullTextRequest(query, CString());
  return library->SearchChapters(request);
}

CFound MarkedChapter(CLocalLibrary* library, const CString& chapterDoi, const CString& query) {
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request = SearchRequest(u"ZPM_DOCUMENT_MATCH", CString());
  request.SetParam(u"expr2", EncodeLetterHex(query));
  // Read back from the request, so that the text and the hits are both asked for with the
  // expression the request yields.
  const CString expression = request.GetSecondExpr();
  CString text;
  CString mimeType;
  CString bookTitle;
  CString chapterTitle;
  std::unique_ptr<BYTE[]> blob;
  // length receives the size of the blob in bytes: 44 means (44 - 8) / 12 = 3 hits, and 8 means
  // none.
  int length = 0;
  if (library->GetMarkedDocument(request, chapterDoi, expression, CString(), 0, text, mimeType, bookTitle,
                                 chapterTitle) != 0 ||
      library->GetDocumentHits(request, chapterDoi, expression, CString(), blob, length) != 0) {
    // A count of -1 marks a failed read, which RunFullText tells from a chapter with 0 hits. If
    // the text fails, the hits are not asked for.
    return {-1, 0};
  }
  // The blob is 8 bytes and 12 a hit.
  return {(length - 8) / 12, text.GetLength()};
}

std::vector<double> TimeRuns(int runs, bool cold, const std::function<void()>& operation) {
  if (cold) CQueryResultCache::GetInstance()->Reset();
  // The untimed run; when cold is false it also leaves its results in the cache for the timed runs
  // to find.
  operation();
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    // Emptied before the clock starts, so the cost of clearing stays out of the sample.
    if (cold) CQueryResultCache::GetInstance()->Reset();
    const auto start = std::chrono::steady_clock::now();
    operation();
    // One sample a run, in run order and unsorted: 21 runs call the operation 22 times and give 21
    // samples.
    ms.push_back(bench::SecondsSince(start) * 1000);
  }
  return ms;
}
