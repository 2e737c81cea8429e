/*
 * Sorts row numbers by slot with a counting sort: count per slot, sum to start positions, then
 * place the rows.
 */
#include "storage/tables/class_row_lists.h"

void CClassRowLists::Build(const std::vector<int32_t>& rowNodes, const CClassifySlots& slots) {
  const size_t slotCount = slots.GetCount();
  m_starts.assign(slotCount + 1, 0);
  slots.WithSlotOf([&](const auto& slotOf) {
    for (const int32_t node : rowNodes) {
      // Counts go one place to the right so that the sums become starts. Rows in slots 1, 0, 1
      // give 0, 1, 2, then starts 0, 1, 3 and rows 1, 0, 2.
      if (const int32_t slot = slotOf(node); slot != kNoClassifySlot) ++m_starts[static_cast<size_t>(slot) + 1];
    }
    for (size_t slot = 0; slot < slotCount; ++slot) m_starts[slot + 1] += m_starts[slot];
    m_rows.resize(static_cast<size_t>(m_starts[slotCount]));
    // Rows in ascending order, each placed at its slot's next free place.
    std::vector<int32_t> next(m_starts.begin(), m_starts.end() - 1);
    for (size_t row = 0; row < rowNodes.size(); ++row) {
      const int32_t slot = slotOf(rowNodes[row]);
      if (slot != kNoClassifySlot)
        m_rows[static_cast<size_t>(next[static_cast<size_t>(slot)]++)] = static_cast<int32_t>(row);
    }
  });
}
