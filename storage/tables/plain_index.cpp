/*
 * Answers a search by comparing the key with the value of each live row, so it costs one value
 * read a row and keeps nothing between calls.
 */
#include "storage/tables/plain_index.h"

#include "storage/tables/key_compare.h"
#include "storage/tables/store_table.h"

namespace {

bool Matches(const CVariant& value, const CVariant& key) {
  // VarCmp answers VARCMP_NULL for a null operand, not equal, so nulls are settled first.
  if (value.IsNull() || key.IsNull()) return value.IsNull() && key.IsNull();
  // VarCmp does not compare arrays; they are equal byte for byte.
  if (IsAnyByteArray(value) || IsAnyByteArray(key)) {
    return IsAnyByteArray(value) && IsAnyByteArray(key) && CompareKeys(value, key) == 0;
  }
  return VarCmp(value, key) == VARCMP_EQ;
}

}  // namespace

CIntArray CPlainIndex::Search(const CVariant& key) {
  CIntArray rows;
  CStoreTable* table = GetColumn()->GetTable();
  for (const int32_t row : table->GetLiveRows()) {
    if (Matches(GetColumn()->GetValue(row), key)) rows.Add(row);
  }
  return rows;
}
