// CSortIndex: the SORT index. It keeps every live row of its column in ascending order of the
// rows' values (CompareKeys; equal values by row number as rows are added) and follows every
// change at once; its stream holds the list (formats/column_index.md) and is written by Flush.
// Values are compared through the column store only for the rows a binary search visits; over a
// WSTRING or XML column most compares end in the few folded units each row keeps. Memory: 24
// bytes a row (COrderedRows). Until the first change or whole-list use, searches run over the
// stored list, reading only the pages they visit (CSortBodyPages); that use, or enough searches
// to have cost as much as reading the list, reads the rest.
// One thread at a time (the table's caller).
#pragma once

#include <memory>

#include "storage/containers/item_store.h"
#include "storage/tables/column_index.h"
#include "storage/tables/ordered_rows.h"
#include "storage/tables/sort_body_pages.h"
#include "storage/tables/sorted_index_open.h"

class CSortIndex final : public CColumnIndex {
 public:
  // Opens the index of column (borrowed; its table must be open) from its index item, reading
  // only the header. Null, with "表的索引数据不正确--%s" (the column name) logged, when the
  // stream is missing, short or tagged otherwise, its count differs from the table's live rows
  // or its length from 36 + 4 x count. The rows of the list must be the live rows, each once:
  // a page naming another row or one named before fails the use that reads it (logged, see
  // IsDamaged). The caller owns the result.
  static std::unique_ptr<CColumnIndex> Open(CItemStore* store, CVarColumn* column);

  // Writes the list when it changed. 1; 0 when a write failed (the list stays changed).
  int Flush() override;
  // Sets the named column of the row at each position i of the list to VT_UI4 i through the
  // table. 1; 0 when the table has no such column or refuses a value, or the list is damaged.
  int WriteRanks(const CString& column) override;
  // Sorts the live rows anew and writes the list (the stored one is not read, and a damaged one
  // is replaced). 1; 0 for XML and IMAGE columns (nothing changed) or when a write failed.
  int Rebuild() override;
  // Takes the row out (found by its present value). 1; 0 when the list is damaged.
  int RemoveRow(int row) override;
  // Files the row under value (see CColumnIndex; over WSTRING_STORAGE_NONE under "", as every
  // row of it reads back). 1; 0 when the list is damaged.
  int AddRow(int row, const CVariant& value) override;
  // The rows whose values equal key, in index order; empty for a key that does not fit the
  // column, when a value read is damaged or when the list is.
  CIntArray Search(const CVariant& key) override;
  // COrderedRows::MayHoldValueIn; true for a bound that does not fit the column or a damaged list.
  bool MayHoldValueIn(const CVariant& lower, const CVariant& upper) override;
  // The list. 1; 0 with *rows empty when the list is damaged.
  int GetSortedRows(CIntArray* rows) override;

 private:
  CSortIndex(CVarColumn* column, CSortedIndexStream opened);
  // The whole list in memory, read and checked at the first call. False when it is damaged.
  bool Loaded();
  // The first position of the stored list whose value is not below key (orEqual: not below nor
  // equal), from position from on; *missing set when a value read is VT_EMPTY. -1 when a page
  // read is damaged (then reported).
  int32_t FirstStoredNotBelow(const CVariant& key, bool orEqual, int32_t from, bool* missing);
  // The row at a position of the stored list; false when its page is damaged (then reported).
  bool StoredRowAt(int32_t position, int32_t* row);
  // True while lookups go over the stored list; reads the whole list first once they have
  // compared enough (false then).
  bool SearchesStoredList();
  CIntArray SearchStored(const CVariant& key);
  bool StoredMayHoldValueIn(const CVariant& lower, const CVariant& upper);

  COrderedRows m_rows;
  CSortBodyPages m_pages;  // the stored list while the body is pending
  int64_t m_storedCompares = 0;
  bool m_changed = false;
};
