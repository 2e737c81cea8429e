// COrderedRows: rows kept in ascending order of their values, which are read through the
// column store on demand (only the rows a binary search visits). Equal values stand in
// ascending row order when the rows were added through Add. The sort index keeps one, the
// hash-sort index one per bucket. Not locked: one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/int_array.h"
#include "platform/variant.h"
#include "storage/tables/block_list.h"

// The value of a row as its column reads it back.
using RowValueReader = std::function<CVariant(int32_t row)>;
// CompareKeys(value of row, key); sets *missing when the row's value reads as VT_EMPTY.
using RowKeyOrder = std::function<int(int32_t row, const CVariant& key, bool* missing)>;

// The rows in ascending order of their values, equal values by ascending row; each value is
// read once.
std::vector<int32_t> SortRowsByValue(const RowValueReader& read, const std::vector<int32_t>& rows);

class COrderedRows {
 public:
  // Orders by the values read; read must stay valid for the object's life.
  explicit COrderedRows(RowValueReader read);
  // Orders by order, which must stay valid for the object's life.
  explicit COrderedRows(RowKeyOrder order) : m_order(std::move(order)) {}

  // The rows become rows, taken as ordered.
  void Assign(const std::vector<int32_t>& rows) { m_rows.Assign(rows); }
  int32_t GetCount() const { return m_rows.GetCount(); }
  std::vector<int32_t> ToVector() const { return m_rows.ToVector(); }
  // Appends the rows in order to out.
  void AppendTo(CIntArray* out) const;

  // Files row, whose value is value, after every equal value of a lower row.
  void Add(int32_t row, const CVariant& value);
  // Takes row out; value is its value, which finds it by binary search (a row filed under
  // another value is still found, by a scan). False, with nothing changed, when it is not there.
  bool Remove(int32_t row, const CVariant& value);
  // The rows whose values equal key (CompareKeys), in order; empty when none does or when a
  // value read on the way is VT_EMPTY (damaged).
  CIntArray Search(const CVariant& key) const;

 private:
  // The first position whose value is not below key (with orEqual: not below or equal);
  // *damaged is set when a value read was VT_EMPTY.
  int32_t FirstNotBelow(const CVariant& key, bool orEqual, bool* damaged) const;

  RowKeyOrder m_order;
  CBlockList<int32_t> m_rows;
};
