// CKeySortGroups: the rows of a key-sort index grouped by their 32-bit keys, in memory, and the
// stream body they are written as (formats/column_index.md): groups in ascending key order,
// each group's rows in ascending row order. Every change is seen by the next search. Not
// locked: one thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/int_array.h"
#include "storage/tables/block_list.h"
#include "storage/tables/column_index.h"
#include "storage/tables/row_claims.h"

class CKeySortGroups {
 public:
  struct Entry {
    int32_t key;
    int32_t row;
  };

  // Reads a body of count rows (the bytes after the 36-byte header; nothing is read when count
  // is 0). True with the groups replaced when it is a grouped body (DecodeRowGroups) whose keys
  // ascend strictly; false with the groups unchanged otherwise. A group's rows need not ascend
  // in the body.
  bool Decode(std::span<const uint8_t> body, int32_t count, CRowClaims* claims);
  // The same with the rows 0 .. rowCount - 1 as the claims: the rows are distinct and lie there.
  bool Decode(std::span<const uint8_t> body, int32_t count, int32_t rowCount);
  // The body that Decode reads: the groups in key order with running starts, then the rows,
  // written in one pass over the entries.
  std::vector<uint8_t> Encode() const;

  // The rows indexed.
  int32_t GetCount() const { return m_entries.GetCount(); }
  // Files row under key (after the key's rows of lower numbers).
  void Add(int32_t key, int32_t row);
  // Takes row out: found in key's group, else (filed under another key) by a scan. False, with
  // nothing changed, when it is not there.
  bool Remove(int32_t key, int32_t row);
  // The rows of key's group, ascending; empty when no group has key.
  CIntArray Search(int32_t key) const;
  // The rows of the groups from the lower to the upper bound, group after group; empty when no
  // group lies between them. The lower bound takes RangeOperator::kGreater or RangeOperator::kAtLeast, any other
  // operator starting at the first group; the upper bound takes RangeOperator::kLess, RangeOperator::kAtMost or
  // RangeOperator::kUnbounded (to the last group), any other operator ending at the first group.
  CIntArray SearchRange(RangeOperator lowerOp, int32_t lowerKey, RangeOperator upperOp, int32_t upperKey) const;
  // The greatest key below value: true with *key set, false when no key is below value.
  bool KeyBefore(int32_t value, int32_t* key) const;
  // Every row, group after group.
  CIntArray GetSortedRows() const;
  // The rows, group after group, as Decode read them.
  std::vector<Entry> GetEntries() const { return m_entries.ToVector(); }

 private:
  // The first entry whose key is at least key (below == false) or above key (below == true).
  int32_t FirstEntry(int32_t key, bool above) const;
  CIntArray RowsBetween(int32_t first, int32_t end) const;

  // True when the entry at `at` shares its key with a neighbour.
  bool SharesKeyAt(int32_t at) const;
  // Erases the entry at `at`, counting its group out when it was the last of it.
  void EraseAt(int32_t at);

  CBlockList<Entry> m_entries;  // ordered by key, then row
  int64_t m_groupCount = 0;     // the distinct keys of the entries, so that Encode sizes its body at once
};
