// The local library's entries of result documents and its book lists, read from the book
// tables.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/letter_hex.h"
#include "service/library/book_row_values.h"
#include "service/library/book_table_schemas.h"
#include "service/library/local_library.h"
#include "service/library/result_document.h"
#include "service/request/request_services.h"
#include "service/request/server_request.h"
#include "storage/fulltext/text_search.h"
#include "storage/tables/store_table.h"

namespace {

// The columns of the book lists with titles, loaded before and freed after.
constexpr char16_t kDoiAndTitleColumns[] = u"DOI,title";

}  // namespace

// Writes one catalogue entry per book id, in the order given. An id outside the valid range or a
// row that is no longer live is just left out, while a table that does not open empties the whole
// text, so a caller never takes a list cut short for a complete one.
CString CLocalLibrary::MetadataListXml(CServerRequest& request, const CIntArray& bookIds) {
  if (bookIds.IsEmpty()) return {};
  CString query = request.GetExpr();
  query.Replace(u"orvi:", u"");
  const int start = request.GetIntParam(u"start");
  CString items;
  for (int index = 0; index < bookIds.GetCount(); ++index) {
    const int id = bookIds[index];
    if (!IsValidGlobalId(id)) continue;
    const CStoreTable* table = OpenTable(DatabaseOfGlobalId(id), kMetadataTableName);
    if (!table) return {};
    const int row = RowOfGlobalId(id);
    if (!table->IsLiveRow(row)) continue;
    CString data = ReadTextCell(*table, kDataColumn, row);
    // The data cell already holds markup, so it is written unescaped; with a query its words are
    // marked inside that markup, without one it goes out unchanged.
    if (!query.IsEmpty()) data = HighlightQueryInText(query.view(), data.view(), false, PunctuationMode::kKeep);
    // The rank follows the place in bookIds, not the number of entries written: with start 0 and
    // the second of three ids deleted, the two entries carry ranks 1 and 3.
    items +=
        CatalogueItemXml(id, ReadTextCell(*table, kDoiColumn, row), EntryRank(start, static_cast<size_t>(index)), data);
  }
  return items;
}

CString CLocalLibrary::HitSectionsXml(CServerRequest& request, const CIdValueList& hits) {
  return SectionsXml(request, hits, true);
}

CString CLocalLibrary::ChapterSectionsXml(CServerRequest& request, const CIntArray& chapterIds) {
  CIdValueList entries;
  entries.reserve(static_cast<size_t>(chapterIds.GetCount()));
  // The zeros only fill the pairs: withCounts is false below, so no count is written.
  for (const int id : chapterIds) entries.emplace_back(id, 0);
  return SectionsXml(request, entries, false);
}

// Joins neighbouring chapters of one book into an item that holds the book's data once and a
// section per chapter. Only neighbours are joined: chapters of books A, A, B, A give three items.
// Each pass uses up either one entry without a book or one whole run.
CString CLocalLibrary::SectionsXml(CServerRequest& request, const CIdValueList& entries, bool withCounts) {
  const int start = request.GetIntParam(u"start");
  // Snippets need words to show, so "context" has no effect without a full-text expression.
  const bool withContext = !request.GetSecondExpr().IsEmpty() && request.GetIntParam(u"context") != 0;
  CString items;
  size_t index = 0;
  while (index < entries.size()) {
    const int id = entries[index].first;
    const int databaseNumber = DatabaseOfGlobalId(id);
    // Stays null only for an invalid id, whose bookId stays -1, so the entry is skipped before the
    // table is read.
    const CStoreTable* table = nullptr;
    int bookId = -1;
    if (IsValidGlobalId(id)) {
      table = OpenTable(databaseNumber, kContentTableName);
      if (!table) return {};
      bookId = ChapterIdToBookId(id);
    }
    if (bookId < 0) {
      // The skipped entry still moves index, so the ranks after it keep their place in the whole
      // list.
      ++index;
      continue;
    }
    // The run of chapters of this book; the chapters of one book live in its database.
    size_t end = index + 1;
    while (end < entries.size() && ChapterIdToBookId(entries[end].first) == bookId) ++end;
    items += u"<item>" + GetBookData(bookId);
    for (; index < end; ++index) {
      const int row = RowOfGlobalId(entries[index].first);
      const CString doi = ReadTextCell(*table, kDoiColumn, row);
      items += SectionHeadXml(doi, EntryRank(start, index), ReadTextCell(*table, u"position", row),
                              ReadTextCell(*table, kTitleColumn, row));
      if (withCounts) items += SectionMatchXml(entries[index].second);
      if (withContext) items += ChapterContextXml(request, databaseNumber, doi, ReadTextCell(*table, u"mime", row));
      items += kSectionTail;
    }
    items += u"</item>";
  }
  return items;
}

// A missing book or expression gives an empty but well-formed element, a table that does not open
// gives an empty text; a caller can tell the two apart.
CString CLocalLibrary::MatchedTocXml(CServerRequest& request) {
  const CString doi = request.GetParam(u"doi");
  const int bookId = GetBookIdByDoi(doi);
  if (bookId < 0 || request.GetSecondExpr().IsEmpty()) return u"<chapters />";
  const CStoreTable* table = OpenTable(DatabaseOfGlobalId(bookId), kContentTableName);
  if (!table) return {};
  // The request's full-text search (cached, narrowed by its catalogue expression) kept to the
  // book's chapters; its class selection does not narrow a table of contents.
  CServerRequest search(request);
  // Set on the copy, so that the caller's request keeps its own book and class selection.
  search.SetParam(u"book_doi", EncodeLetterHex(doi));
  search.SetParam(u"classify_" + request.GetClassifyName(), CString());
  CIntArray chapters = SearchBooks(search);
  if (!request.GetUserClassifyFilter(chapters, kContentTableName)) chapters.RemoveAll();
  // All ids are of one database, where they grow with the row, so sorting puts the chapters in row
  // order.
  std::sort(chapters.begin(), chapters.end());
  CString toc = u"<chapters>";
  for (const int id : chapters) toc += TocEntryXml(ReadTextCell(*table, kDoiColumn, RowOfGlobalId(id)));
  return toc + u"</chapters>";
}

CString CLocalLibrary::BookDoiListXml(const CIntArray& bookIds) { return BookListOf(bookIds, false); }

CString CLocalLibrary::BookListWithTitlesXml(const CIntArray& bookIds) { return BookListOf(bookIds, true); }

CString CLocalLibrary::BookListOf(const CIntArray& bookIds, bool withTitles) {
  const CString columns = withTitles ? kDoiAndTitleColumns : kDoiColumn;
  LoadColumnCaches(kMetadataTableName, columns);
  // Room for a short entry per book up front; longer entries grow the text by doubling.
  std::u16string list;
  list.reserve(static_cast<size_t>(bookIds.GetCount()) * 32 + 16);
  list += u"<books>";
  // A flag instead of a return inside the loop, because the column caches loaded above must be
  // freed on the failure path too.
  bool opened = true;
  for (const int id : bookIds) {
    if (!IsValidGlobalId(id)) continue;
    const CStoreTable* table = OpenTable(DatabaseOfGlobalId(id), kMetadataTableName);
    if (!table) {
      opened = false;
      break;
    }
    const int row = RowOfGlobalId(id);
    if (!table->IsLiveRow(row)) continue;
    const CString doi = ReadTextCell(*table, kDoiColumn, row);
    // The view points into a temporary string that lives until the append is done; it must not be
    // kept in a variable.
    list += (withTitles ? BookEntryXml(doi, ReadTextCell(*table, kTitleColumn, row)) : BookEntryXml(doi)).view();
  }
  FreeColumnCaches(kMetadataTableName, columns);
  if (!opened) return {};
  list += u"</books>";
  return CString(std::move(list));
}
