// CKeySortIndex: the KEYSORT index of a DWORD or DATE column. It groups every live row by its
// 32-bit key in memory (CKeySortGroups) and answers from memory without reading a value; every
// change is seen by the next search, and Flush writes the groups (formats/column_index.md).
// One thread at a time (the table's caller).
#pragma once

#include <memory>

#include "storage/containers/item_store.h"
#include "storage/tables/column_index.h"
#include "storage/tables/key_sort_groups.h"
#include "storage/tables/sorted_index_open.h"

class CKeySortIndex final : public CColumnIndex {
 public:
  // Opens the index of column (borrowed; its table must be open) from its index item, reading
  // only the header and the group count. Null, with "表的索引数据不正确--%s" (the column name)
  // logged, when the stream is missing, short or tagged otherwise, its count differs from the
  // table's live rows, or (with rows) the group count is negative or its groups and rows do not
  // fit the stream. The body is read at the first use: groups that do not fit it
  // (CKeySortGroups::Decode) or rows that are not the live rows, each once, fail that use and
  // every later one (logged, see IsDamaged). The caller owns the result.
  static std::unique_ptr<CColumnIndex> Open(CItemStore* store, CVarColumn* column);

  // Writes the groups when they changed. 1; 0 when a write failed (they stay changed).
  int Flush() override;
  // Groups the live rows anew and writes them (the stored body is not read, and a damaged one
  // is replaced). 1; 0 for columns other than DWORD and DATE (nothing changed) or when a write
  // failed.
  int Rebuild() override;
  // Takes the row out of its group. 1; 0 when the body is damaged.
  int RemoveRow(int row) override;
  // Files the row under its key as the column reads it back (value is not needed). 1; 0 when
  // the body is damaged.
  int AddRow(int row, const CVariant& value) override;
  // The rows of key's group in ascending order; empty for a key that does not fit the column
  // or a damaged body.
  CIntArray Search(const CVariant& key) override;
  // The rows of the groups between the bounds (CKeySortGroups::SearchRange); empty when a
  // bound that is used has a key that does not fit the column, or the body is damaged.
  CIntArray SearchRange(RangeOperator lowerOperator, const CVariant& lower, RangeOperator upperOperator,
                        const CVariant& upper) override;
  // Every row, group after group. 1; 0 with *rows empty when the body is damaged.
  int GetSortedRows(CIntArray* rows) override;
  // The greatest key below value as VT_I4; value itself when no key is below it, it does not
  // fit the column or the body is damaged.
  CVariant KeyBefore(const CVariant& value) override;

 private:
  CKeySortIndex(CVarColumn* column, CSortedIndexStream opened)
      : CColumnIndex(column, std::move(opened.stream), std::move(opened.body)) {}
  // The groups in memory, read and checked at the first call. False when the body is damaged.
  bool Loaded();
  // The row's key: the 32 bits of its value.
  int32_t KeyOfRow(int32_t row) const;

  CKeySortGroups m_groups;
  bool m_changed = false;
};
