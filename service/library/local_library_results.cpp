// The local library's entries of result documents and its book lists, read from the book
// tables.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "service/library/book_table_schemas.h"
#include "service/library/local_library.h"
#include "service/library/result_document.h"
#include "service/request/server_request.h"
#include "storage/fulltext/text_search.h"
#include "storage/tables/store_table.h"

namespace {

// The text of a cell; empty for a cell of another type.
CString TextCell(const CStoreTable& table, const CString& column, int row) {
  const CVariant value = table.GetValueByName(column, row);
  return value.GetType() == VT_BSTR ? value.GetBstr() : CString();
}

// The book columns the book lists read, loaded before and freed after.
constexpr char16_t kDoiColumns[] = u"DOI";
constexpr char16_t kDoiAndTitleColumns[] = u"DOI,title";

}  // namespace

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
    CString data = TextCell(*table, u"data", row);
    if (!query.IsEmpty()) data = HighlightQueryInText(query.view(), data.view(), false, PunctuationMode::kKeep);
    items += CatalogueItemXml(id, TextCell(*table, u"DOI", row), EntryRank(start, static_cast<size_t>(index)), data);
  }
  return items;
}

CString CLocalLibrary::BookDoiListXml(const CIntArray& bookIds) { return BookListOf(bookIds, false); }

CString CLocalLibrary::BookListWithTitlesXml(const CIntArray& bookIds) { return BookListOf(bookIds, true); }

CString CLocalLibrary::BookListOf(const CIntArray& bookIds, bool withTitles) {
  const CString columns = withTitles ? kDoiAndTitleColumns : kDoiColumns;
  LoadColumnCaches(kMetadataTableName, columns);
  // Room for a short entry per book up front; longer entries grow the text by doubling.
  std::u16string list;
  list.reserve(static_cast<size_t>(bookIds.GetCount()) * 32 + 16);
  list += u"<books>";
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
    const CString doi = TextCell(*table, u"DOI", row);
    list += (withTitles ? BookEntryXml(doi, TextCell(*table, u"title", row)) : BookEntryXml(doi)).view();
  }
  FreeColumnCaches(kMetadataTableName, columns);
  if (!opened) return {};
  list += u"</books>";
  return CString(std::move(list));
}
