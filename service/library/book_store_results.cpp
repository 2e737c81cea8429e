// The book store's result documents: the frame, the class name and the page around the
// entries that the local library writes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/letter_hex.h"
#include "common/number_text.h"
#include "common/text_split.h"
#include "service/library/book_store.h"
#include "service/library/result_document.h"
#include "service/request/request_services.h"
#include "service/request/server_request.h"
#include "storage/tables/classify_scheme_registry.h"
#include "storage/tables/store_table.h"
#include "storage/tables/var_column.h"

namespace {

// The search document around the entries: head, class name, result element.
CString DocumentHead(const CString& className, CServerRequest& request, int total, int match) {
  return kSearchDocumentHead + ClassNameXml(className) + request.WriteResultXml(total, match);
}

// Calls act with each column named in columns (names with "," between them) of the table that
// openTable gives for each listed database; unknown names and tables that do not open are passed
// over.
template <typename OpenTable, typename Act>
void ForEachNamedColumn(const std::vector<CDatabaseInfo>& databases, OpenTable openTable, const CString& columns,
                        Act act) REQUIRES(CBookStore::GetLock()) {
  // Split once, before the walk, as the same names are looked up in every database's table.
  const std::vector<CString> names = SplitText(columns, u',');
  for (const CDatabaseInfo& database : databases) {
    CStoreTable* opened = openTable(database.id);
    if (!opened) continue;
    for (const CString& name : names) {
      if (CVarColumn* column = opened->FindColumn(name)) act(column);
    }
  }
}

}  // namespace

// Tries the class path first, then lets a found book's title replace it. A "book_doi" that finds
// no book leaves the class path standing, and the general name serves only when both are empty.
CString CBookStore::ResultClassName(const CServerRequest& request) {
  CString name;
  if (const CClassifyScheme* scheme = CClassifySchemeRegistry::GetInstance()->FindScheme(request.GetClassifyName())) {
    name = scheme->GetNodePath(TextToInt(request.GetClassifyValue()));
  }
  const CString bookDoi = request.GetDecodedParam(u"book_doi");
  if (!bookDoi.IsEmpty()) {
    const int databaseNumber = FindDatabaseOfDoi(bookDoi);
    CString title;
    if (databaseNumber > 0 && GetBookIdAndTitle(databaseNumber, bookDoi, title) >= 0) name = u"圖書:" + title;
  }
  return name.IsEmpty() ? CString(u"全部圖書") : name;
}

CString CBookStore::BookListXml(CServerRequest& request, const CIntArray& ids) {
  // Without a caller's word on what the ids are, the verb decides: kFtr means chapters, anything
  // else books.
  return BookListXml(request, ids, request.GetVerb() == RequestVerb::kFtr);
}

// Takes the whole result list and cuts the page itself, so the head reports the full count while
// only the page's entries are written. The ids must be of the kind that chapters says, as they are
// not checked here.
CString CBookStore::BookListXml(CServerRequest& request, const CIntArray& ids, bool chapters) {
  const int count = ids.GetCount();
  CString document = DocumentHead(ResultClassName(request), request, count, 0);
  const CResultPage page =
      PageOfList(request.GetIntParam(u"start"), request.GetIntParam(u"number"), static_cast<size_t>(count));
  // A page with no entries still gives a complete document, head and tail around nothing, with the
  // full count.
  if (page.count > 0) {
    const int32_t* first = ids.begin() + page.first;
    const CIntArray pageIds(std::vector<int32_t>(first, first + page.count));
    document += chapters ? ChapterSectionsXml(request, pageIds) : MetadataListXml(request, pageIds);
  }
  return document + kSearchDocumentTail;
}

// Each pair is a chapter id and its number of hits. The head gets both sums: pairs (12, 3) and
// (15, 2) give a total of 2 and a match of 5, whichever page is shown.
CString CBookStore::HitListXml(CServerRequest& request, const CIdValueList& hits) {
  // Summed in 64 bits, as the counts together can pass int32: two of 2,000,000,000 make
  // 4,000,000,000, which the clamp below turns into 2,147,483,647.
  int64_t hitTotal = 0;
  for (const auto& hit : hits) hitTotal += hit.second;
  const int count = static_cast<int>(hits.size());
  CString document = DocumentHead(ResultClassName(request), request, count,
                                  static_cast<int>(std::clamp<int64_t>(hitTotal, 0, INT32_MAX)));
  const CResultPage page = PageOfList(request.GetIntParam(u"start"), request.GetIntParam(u"number"), hits.size());
  if (page.count > 0) {
    const auto first = hits.begin() + static_cast<std::ptrdiff_t>(page.first);
    document += HitSectionsXml(request, CIdValueList(first, first + static_cast<std::ptrdiff_t>(page.count)));
  }
  return document + kSearchDocumentTail;
}

// Scans the pairs in order, so the first of two captions for one field wins. A field without a
// caption gives its own name or an empty text, as defaultToName asks.
CString CBookStore::GetFieldCaption(const CString& name, bool defaultToName) const {
  for (const auto& [field, caption] : m_fieldCaptions) {
    if (field == name) return caption;
  }
  return defaultToName ? name : CString();
}

bool CBookStore::LoadColumnCaches(const CString& table, const CString& columns) {
  ForEachNamedColumn(
      m_databaseList, [&](int databaseNumber) REQUIRES(GetLock()) { return OpenTable(databaseNumber, table); }, columns,
      [](CVarColumn* column) { column->LoadCache(); });
  // The result does not tell whether any column was found or loaded.
  return true;
}

bool CBookStore::FreeColumnCaches(const CString& table, const CString& columns) {
  ForEachNamedColumn(
      m_databaseList, [&](int databaseNumber) REQUIRES(GetLock()) { return OpenTable(databaseNumber, table); }, columns,
      [](CVarColumn* column) { column->FreeCache(); });
  return true;
}

CString CBookStore::SearchXml(CServerRequest& request, int& count) {
  const int match = request.GetIntParam(u"match");
  // With a second expression SearchBooks searches the content table and returns chapter ids, else
  // book ids; this flag carries that difference to the writer.
  const bool chapters = !request.GetSecondExpr().IsEmpty();
  // Per-hit results need chapters; without a full-text expression the list is of books.
  if ((match == 1 || match == 3) && request.GetVerb() == RequestVerb::kFtr && chapters) {
    CIdValueList hits = SearchChapters(request);
    // A filter that reports failure empties the list, so that unfiltered hits never reach the
    // document.
    if (!request.GetUserClassifyHitFilter(hits)) hits.clear();
    count = static_cast<int>(hits.size());
    return HitListXml(request, hits);
  }
  CIntArray ids = SearchBooks(request);
  if (!request.GetUserClassifyFilter(ids)) ids.RemoveAll();
  count = ids.GetCount();
  // Records the filtered list whole, before any page is cut, and only for a user id above 0.
  // Per-hit results have returned above and are not recorded.
  if (request.GetIntParam(u"record_result") == 1 && request.GetUserId() > 0) {
    request.Services().RecordSessionResult(request.GetUserId(), request.GetSessionNumber(), ids);
  }
  // The flag is passed on because the verb alone would mislead: a kFtr request without a second
  // expression holds book ids, which the shorter overload would write as chapters.
  return BookListXml(request, ids, chapters);
}

// Runs the request's full search and then narrows it to one book, keeping the order found. A DOI
// that matches no book gives a document with a count of 0.
CString CBookStore::SearchBooksXml(CServerRequest& request, const CString& doi) {
  CIntArray ids = SearchBooks(request);
  if (!request.GetUserClassifyFilter(ids)) ids.RemoveAll();
  const bool chapters = !request.GetSecondExpr().IsEmpty();
  const int bookId = GetBookIdByDoi(doi);
  CIntArray kept;
  for (const int id : ids) {
    // The test of bookId comes first because ChapterIdToBookId gives -1 for a chapter without a
    // book, which would otherwise equal a -1 from a DOI not found.
    if (bookId >= 0 && (chapters ? ChapterIdToBookId(id) : id) == bookId) kept.Add(id);
  }
  return BookListXml(request, kept, chapters);
}
