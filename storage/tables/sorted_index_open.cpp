#include "storage/tables/sorted_index_open.h"

#include "storage/tables/column_index_file.h"
#include "storage/tables/sorted_index_body.h"
#include "storage/tables/store_table.h"

std::unique_ptr<CStream> OpenSortedIndexStream(CItemStore* store, CVarColumn* column,
                                               const SortedIndexBodyDecoder& decode) {
  int32_t count = 0;
  std::unique_ptr<CStream> stream =
      OpenColumnIndexStream(store, column->GetDesc().indexItem, column->GetName(), &count);
  if (!stream) return nullptr;
  CStoreTable* table = column->GetTable();
  CNoFillBytes body;
  // With the count equal to the live rows, each live row once means exactly the live rows.
  CRowClaims live(*table->NewRowMask(), table->GetRowCount());
  if (count != table->GetRecordCount() || !ReadIndexBody(stream.get(), &body) || !decode(body, count, &live)) {
    ReportColumnIndexDamage(column->GetName());
    return nullptr;
  }
  return stream;
}
