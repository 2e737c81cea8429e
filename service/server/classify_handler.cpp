/*
 * Answers a full-text request in one pass: Process picks a builder by sub-verb, the builder
 * searches the book store and turns the ids or hit pairs into XML, and Process sets that text as
 * the body. The builders borrow the store that Process looked up, so they depend on the lock its
 * caller already holds. Where a builder narrows the matches to the account itself, it does so
 * before the total or the list is written, so that both agree.
 */
#include "service/server/classify_handler.h"

#include "service/library/book_store.h"
#include "service/request/book_table_names.h"
#include "service/server/request_handlers.h"
#include "service/server/search_answers.h"
#include "storage/fulltext/query_parser.h"

namespace {

// The ids of the first items of the pairs.
CIntArray IdsOfHits(const CIdValueList& hits) { return CIntArray(TakeFirstOfPairs(hits)); }

}  // namespace

int CClassifyHandler::Process() {
  m_context.StoreLock().AssertHeld();
  CBookStore* store = m_context.Store();
  if (!store) return 0;
  CString body;
  switch (GetRequest().GetSubVerbCode()) {
    case RequestSubVerb::kClassification: body = ClassificationXml(*store); break;
    case RequestSubVerb::kBookList: body = BookListXml(*store); break;
    case RequestSubVerb::kArticleList: body = ArticleListXml(*store); break;
    case RequestSubVerb::kMatchArticle: body = store->MatchedTocXml(GetRequest()); break;
    case RequestSubVerb::kMetadataList: body = MetadataListXml(*store); break;
    case RequestSubVerb::kChapterList: body = ChapterListXml(*store); break;
    // Returning here skips SetBody, which keeps "no body" distinct from the empty body of a served
    // sub-verb whose builder found nothing to write.
    default: return 0;
  }
  SetBody(0, body, u"text/xml");
  return 0;
}

CString CClassifyHandler::ClassificationXml(CBookStore& store) {
  CServerRequest& request = GetRequest();
  const CString& key = request.GetClassifyName();
  switch (request.GetIntParam(u"match")) {
    case 1: {
      // The total is the number of pairs as searched; the account's hit filter is applied in case
      // 3 only.
      const CIdValueList hits = store.SearchChapters(request);
      return ClassifyTreeXml(m_context.Schemes(), request.WriteResultXml(static_cast<int>(hits.size()), 0), key);
    }
    case 2: return SearchClassificationXml(m_context, store, request, true);
    case 3: {
      CIdValueList hits = store.SearchChapters(request);
      // A false result drops the hits altogether, so the answer shows a total of 0 instead of hits
      // that were not narrowed. This must come before hits.size() is read below.
      if (!request.GetUserClassifyHitFilter(hits)) hits.clear();
      return ClassifyHitCountsXml(store, m_context.Schemes(), hits, kContentTableName,
                                  request.WriteResultXml(static_cast<int>(hits.size()), 0), key);
    }
    default: {
      const CIntArray ids = store.SearchBooks(request);
      return ClassifyTreeXml(m_context.Schemes(), request.WriteResultXml(ids.GetCount(), 0), key);
    }
  }
}

CString CClassifyHandler::BookListXml(CBookStore& store) {
  CServerRequest& request = GetRequest();
  const int match = request.GetIntParam(u"match");
  // The chapter search gives pairs, of which only the ids matter for a book list, so the hit
  // values are dropped.
  const CIntArray ids = match == 1 || match == 3 ? IdsOfHits(store.SearchChapters(request))
                                                 : store.SearchBooks(request);
  // The ids may be of chapters or of books, depending on the search, and are brought to book ids
  // first; two matching chapters of one book then list it once.
  return ClassBookListXml(m_context, store, request, BookIdsOfSearchIds(store, request, ids));
}

CString CClassifyHandler::ArticleListXml(CBookStore& store) {
  CServerRequest& request = GetRequest();
  int total = 0;
  const CString page = store.SearchXml(request, total);
  // Turning the pages of one search repeats the request with a higher "start", so logging only at
  // 0 keeps it to one log line.
  if (request.GetIntParam(u"start") == 0) {
    const CString query = request.GetDecodedParam(u"expr2");
    LogSearchQuery(m_context, request, query,
                   IsNoPunctuationQuery(query.view()) ? PunctuationMode::kDrop : PunctuationMode::kKeep);
  }
  return page;
}

CString CClassifyHandler::MetadataListXml(CBookStore& store) {
  CServerRequest& request = GetRequest();
  CIntArray books = BookIdsOfSearchIds(store, request, store.SearchBooks(request));
  // Narrowed and listed as the books of a catalogue search.
  if (!request.GetUserClassifyFilter(books, kMetadataTableName)) books.RemoveAll();
  return store.BookListXml(request, books, false);
}

CString CClassifyHandler::ChapterListXml(CBookStore& store) {
  CServerRequest& request = GetRequest();
  const CString doi = request.GetParam(u"doi");
  if (!doi.IsEmpty()) return store.SearchBooksXml(request, doi);
  // SearchXml needs somewhere to put the total, but the page it returns already carries it, so the
  // value is not read here.
  int total = 0;
  return store.SearchXml(request, total);
}

void RegisterClassifyHandler() {
  SetRequestHandlerFactory(RequestHandlerKind::kClassify,
                           [](CServerContext& context, const CServerRequest& request, uint32_t) {
                             return std::make_unique<CClassifyHandler>(context, request);
                           });
}
