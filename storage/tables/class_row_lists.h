// CClassRowLists: the rows filed under each node slot of a classification index (the slots of
// the scheme's node ids, classify_slots.h), in ascending order, made from the index's node id
// per row in one counting pass. A class filter over a row mask then costs the rows its classes
// hold instead of a pass over every row. Not locked: one thread at a time (the index's).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "storage/tables/classify_slots.h"

class CClassRowLists {
 public:
  // The lists become those of the slots 0 .. slots.GetCount() - 1 over rowNodes (entry r: row
  // r's node id); rows of an id without a slot are in no list.
  void Build(const std::vector<int32_t>& rowNodes, const CClassifySlots& slots);
  // The slots with a list: the slot count of the last Build, 0 before any.
  size_t GetSlotCount() const { return m_starts.empty() ? 0 : m_starts.size() - 1; }
  // The rows of a slot (below GetSlotCount()), ascending.
  std::span<const int32_t> RowsOf(size_t slot) const {
    return {m_rows.data() + m_starts[slot], static_cast<size_t>(m_starts[slot + 1] - m_starts[slot])};
  }

 private:
  std::vector<int32_t> m_starts;  // slot s's rows lie at m_rows[m_starts[s] .. m_starts[s + 1])
  std::vector<int32_t> m_rows;
};
