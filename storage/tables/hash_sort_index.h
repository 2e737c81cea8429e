// CHashSortIndex: the HASHSORT index. It spreads every live row of its column over 101 buckets
// by the value's hash (HashKeyBucket) and keeps each bucket in ascending order of the values
// (CompareKeys, equal values by row number as rows are added); every change is seen at once,
// and Flush writes the buckets (formats/column_index.md). Letter case counts in the buckets of
// texts, so texts equal ignoring case but for it are found only under their own case. One
// thread at a time (the table's caller).
#pragma once

#include <memory>
#include <vector>

#include "storage/containers/item_store.h"
#include "storage/tables/column_index.h"
#include "storage/tables/ordered_rows.h"
#include "storage/tables/sorted_index_open.h"

class CHashSortIndex final : public CColumnIndex {
 public:
  // Opens the index of column (borrowed; its table must be open) from its index item, reading
  // only the header. Null, with "表的索引数据不正确--%s" (the column name) logged, when the
  // stream is missing, short or tagged otherwise, its count differs from the table's live rows,
  // or (with rows) it is shorter than its bucket table and rows. The body is read at the first
  // use: a bucket table that is not 101 buckets tiling the rows, or rows that are not the live
  // rows, each once, fail that use and every later one (logged, see IsDamaged). The caller owns
  // the result.
  static std::unique_ptr<CColumnIndex> Open(CItemStore* store, CVarColumn* column);

  // Writes the buckets when they changed. 1; 0 when a write failed (they stay changed).
  int Flush() override;
  // Spreads and sorts the live rows anew and writes them (the stored body is not read, and a
  // damaged one is replaced). 1; 0 for XML and IMAGE columns (nothing changed) or when a write
  // failed.
  int Rebuild() override;
  // Takes the row out of its bucket (found by its present value). 1; 0 when the body is damaged.
  int RemoveRow(int row) override;
  // Files the row under its value as the column reads it back (value is not needed). 1; 0 when
  // the body is damaged.
  int AddRow(int row, const CVariant& value) override;
  // The rows of key's bucket whose values equal key, in index order; empty for a key that does
  // not fit the column, when a value read is damaged or when the body is.
  CIntArray Search(const CVariant& key) override;

 private:
  CHashSortIndex(CVarColumn* column, CSortedIndexStream opened);
  // The buckets in memory, read and checked at the first call. False when the body is damaged.
  bool Loaded();
  COrderedRows& BucketOf(const CVariant& value);

  std::vector<COrderedRows> m_buckets;
  bool m_changed = false;
};
