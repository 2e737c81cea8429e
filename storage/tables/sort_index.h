// CSortIndex: the SORT index. It keeps every live row of its column in ascending order of the
// rows' values (CompareKeys; equal values by row number as rows are added) and follows every
// change at once; its stream holds the list (formats/column_index.md) and is written by Flush.
// Values are compared through the column store only for the rows a binary search visits; over a
// WSTRING or XML column most compares end in the few folded units each row keeps. Memory: 16
// bytes a row (COrderedRows). One thread at a time (the table's caller).
#pragma once

#include <memory>

#include "storage/containers/item_store.h"
#include "storage/tables/column_index.h"
#include "storage/tables/ordered_rows.h"

class CSortIndex final : public CColumnIndex {
 public:
  // Opens the index of column (borrowed; its table must be open) from its index item. Null,
  // with "表的索引数据不正确--%s" (the column name) logged, when the stream is missing, short or
  // tagged otherwise, its count differs from the table's live rows, its length from
  // 36 + 4 x count, or its rows are not the live rows, each once. The caller owns the result.
  static std::unique_ptr<CColumnIndex> Open(CItemStore* store, CVarColumn* column);

  // Writes the list when it changed. 1; 0 when a write failed (the list stays changed).
  int Flush() override;
  // Sets the named column of the row at each position i of the list to VT_UI4 i through the
  // table. 1; 0 when the table has no such column or refuses a value.
  int WriteRanks(const CString& column) override;
  // Sorts the live rows anew and writes the list. 1; 0 for XML and IMAGE columns (nothing
  // changed) or when a write failed.
  int Rebuild() override;
  // Takes the row out (found by its present value). 1.
  int RemoveRow(int row) override;
  // Files the row under value (see CColumnIndex; over WSTRING_STORAGE_NONE under "", as every
  // row of it reads back). 1.
  int AddRow(int row, const CVariant& value) override;
  // The rows whose values equal key, in index order; empty for a key that does not fit the
  // column or when a value read is damaged.
  CIntArray Search(const CVariant& key) override;
  // COrderedRows::MayHoldValueIn; true for a bound that does not fit the column.
  bool MayHoldValueIn(const CVariant& lower, const CVariant& upper) override;
  // The list. 1.
  int GetSortedRows(CIntArray* rows) override;

 private:
  CSortIndex(CVarColumn* column, std::unique_ptr<CStream> stream);

  COrderedRows m_rows;
  bool m_changed = false;
};
