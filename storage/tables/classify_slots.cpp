/*
 * Chooses once per Assign between ids as their own slots and ranks in a sorted list; Append keeps
 * that choice, and SparseSlotOf searches the list.
 */
#include "storage/tables/classify_slots.h"

#include <algorithm>
#include <utility>

void CClassifySlots::Assign(std::vector<int32_t> ids) {
  const size_t highestPlusOne = ids.empty() ? 0 : static_cast<size_t>(ids.back()) + 1;
  // Ids 1 and 5000 give 5001, above 2 * 2 + 1024 = 1028, so they take slots 0 and 1.
  m_dense = highestPlusOne <= 2 * ids.size() + kDenseSlack;
  if (m_dense) {
    m_count = highestPlusOne;
    m_ids.clear();
  } else {
    m_count = ids.size();
    m_ids = std::move(ids);
  }
}

void CClassifySlots::Append(int32_t id) {
  if (m_dense) {
    m_count = static_cast<size_t>(id) + 1;
  } else {
    m_ids.push_back(id);
    m_count = m_ids.size();
  }
}

int32_t CClassifySlots::SparseSlotOf(int32_t id) const {
  const auto found = std::lower_bound(m_ids.begin(), m_ids.end(), id);
  return found != m_ids.end() && *found == id ? static_cast<int32_t>(found - m_ids.begin()) : kNoClassifySlot;
}
