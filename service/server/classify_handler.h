// CClassifyHandler: the full-text verb ZPM_FTR of the in-process server. Its sub-verbs answer
// the result pages of a full-text search, the books and chapters that match, the chapters of
// one book that match, and the classification tree of the matches with their counts.
//
// Threads: Process runs under the store lock, on the thread serving the request.
#pragma once

#include <cstdint>
#include <memory>

#include "service/server/server_context.h"
#include "service/server/server_response.h"

class CBookStore;

class CClassifyHandler : public CServerResponse {
 public:
  // context must outlive the handler.
  CClassifyHandler(CServerContext& context, const CServerRequest& request)
      : CServerResponse(request), m_context(context) {}

  // 0 always; every answer is a "text/xml" text body, an empty one where the store or a
  // classification list answers nothing. A sub-verb it does not serve gets no body.
  //  CLASSIFICATION: by "match": 1 the tree of the chapter search's hits, 2 the tree with the
  //    counts of the books or chapters the account may see (over "metadata" or "content" as
  //    the ids are), 3 the tree with the hit counts of the hits the account may see (over
  //    "content"), any other the tree of the search; the request's result element, with the
  //    number found, closes each;
  //  BOOK_LIST: the books of the matches ("match" 1 or 3: of the chapter search's hits) in the
  //    request's classes and the account's (ClassBookListXml);
  //  ARTICLE_LIST: the result page; its first page ("start" 0) writes the search-log line of
  //    the full-text expression;
  //  MATCH_ARTICLE: the matching chapters of the book of "doi";
  //  METADATA_LIST: the catalogue items of the matching books the account may see;
  //  CHAPTER_LIST: the result page, of the book of "doi" when that is given.
  int Process() override;

 private:
  CString ClassificationXml(CBookStore& store) REQUIRES(m_context.StoreLock());
  CString BookListXml(CBookStore& store) REQUIRES(m_context.StoreLock());
  CString ArticleListXml(CBookStore& store) REQUIRES(m_context.StoreLock());
  CString MetadataListXml(CBookStore& store) REQUIRES(m_context.StoreLock());
  CString ChapterListXml(CBookStore& store) REQUIRES(m_context.StoreLock());
  CServerContext& m_context;
};

// Registers the factory of CClassifyHandler (RequestHandlerKind::kClassify). Call once when
// the request server starts, before requests are served; any thread.
void RegisterClassifyHandler();
