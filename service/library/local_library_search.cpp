// The catalogue selection of the local library and its class filters over the book tables.
#include "common/text_split.h"
#include "service/library/book_search_columns.h"
#include "service/library/book_table_schemas.h"
#include "service/library/local_library.h"
#include "service/request/server_request.h"
#include "storage/tables/store_table.h"

// Turns a request's catalogue expression and class selection into a row mask for one database, and
// passes id and hit lists on to the class filters. Without an expression the mask starts from the
// table's own row mask; with one, each row the index finds sets a bit. A class selection then
// narrows that mask in place, so both conditions must hold. A table that does not open yields a
// default-built mask instead of null.
std::unique_ptr<CBitSet> CLocalLibrary::SelectBooks(int databaseNumber, CServerRequest& request) {
  const CString expression = request.GetExpr();
  // The full-text index finds only flushed rows; the live mask and classes need no flush.
  const CStoreTable* table = expression.IsEmpty() ? OpenTable(databaseNumber, kMetadataTableName)
                                                  : OpenTableForSearch(databaseNumber, kMetadataTableName);
  if (!table) return std::make_unique<CBitSet>();
  std::unique_ptr<CBitSet> mask;
  if (expression.IsEmpty()) {
    mask = table->NewRowMask();
  } else {
    const int rowCount = table->GetRowCount();
    mask = CBitSet::Create((rowCount + 7) / 8, rowCount);
    BYTE* bits = mask->GetData();
    for (const int32_t row : table->FindRowsByName(kIndexColumn, CVariant::Bstr(expression))) {
      // Row 0 is the top bit of byte 0; row 10 sets 0x80 >> 2 = 0x20 in byte 1. The range check
      // keeps an outlying row from writing past the buffer.
      if (row >= 0 && row < rowCount) bits[row / 8] = static_cast<BYTE>(bits[row / 8] | 0x80u >> (row % 8));
    }
  }
  const CString selection = request.GetClassifyValue();
  if (!selection.IsEmpty()) {
    table->FilterRowMaskByClassTree(kClassColumn, mask.get(), CIntArray(SplitToInts(selection, u',')));
  }
  return mask;
}

bool CLocalLibrary::FilterByClassifyEx(const CString& table, const CString& column, CIntArray& ids,
                                       const CString& selection) {
  // The last argument asks for whole subtrees, not just the exact nodes selected.
  return FilterIdsByClass(table, column, ids, selection, true);
}

bool CLocalLibrary::FilterHitsByClassify(const CString& table, const CString& column, CIdValueList& hits,
                                         const CString& selection) {
  return FilterHitsByClassTree(table, column, hits, selection);
}
