#include "storage/tables/identity_index.h"

#include "storage/tables/column_value.h"
#include "storage/tables/store_table.h"

CIntArray CIdentityIndex::Search(const CVariant& key) {
  CIntArray rows;
  // Only an integer names a row (the value field of any other key is not a number).
  if (!IsIntegerValue(key)) return rows;
  const int64_t row = IntegerOfValue(key);
  if (row >= 0 && row <= INT32_MAX && GetColumn()->GetTable()->IsLiveRow(static_cast<int>(row))) {
    rows.Add(static_cast<int32_t>(row));
  }
  return rows;
}
