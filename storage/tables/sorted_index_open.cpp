#include "storage/tables/sorted_index_open.h"

#include "storage/tables/column_index_file.h"
#include "storage/tables/store_table.h"

CSortedIndexStream OpenSortedIndexStream(CItemStore* store, CVarColumn* column, const SortedIndexLengthCheck& fits) {
  int32_t count = 0;
  CSortedIndexStream opened;
  opened.stream = OpenColumnIndexStream(store, column->GetDesc().indexItem, column->GetName(), &count);
  if (!opened.stream) return opened;
  CStoreTable* table = column->GetTable();
  if (count != table->GetRecordCount() || !fits(opened.stream.get(), count)) {
    ReportColumnIndexDamage(column->GetName());
    opened.stream.reset();
    return opened;
  }
  // With the count equal to the live rows, each live row once means exactly the live rows. The
  // claims are made at the first use from the rows below the open's row count that are live
  // then: rows added since lie above it, and a row is deleted only after every index forgot it,
  // which is a use, so those are the rows live at the open.
  const int32_t rowCount = table->GetRowCount();
  opened.body = CDeferredIndexBody(column->GetName(), count, [table, rowCount]() {
    return std::make_unique<CRowClaims>(*table->NewRowMask(), rowCount);
  });
  return opened;
}
