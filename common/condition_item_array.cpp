/*
 * Keeps conditions in a vector whose size is the capacity, with m_count marking how many leading
 * slots are in use.
 */
#include "common/condition_item_array.h"

#include <cassert>

namespace {

constexpr int kGrowth = 10;

}  // namespace

void CConditionItemArray::Add(const CConditionItem& item) {
  if (m_count == GetCapacity()) {
    // Copy first: item may be one of the array's own slots.
    CConditionItem copy = item;
    // Reallocation destroys the old slots, which would leave item dangling if it named one of
    // them.
    m_items.resize(m_items.size() + kGrowth);
    m_items[static_cast<size_t>(m_count++)] = std::move(copy);
    return;
  }
  m_items[static_cast<size_t>(m_count++)] = item;
}

CConditionItem& CConditionItemArray::operator[](int index) {
  assert(index >= 0 && index < m_count);
  return m_items[static_cast<size_t>(index)];
}

const CConditionItem& CConditionItemArray::operator[](int index) const {
  assert(index >= 0 && index < m_count);
  return m_items[static_cast<size_t>(index)];
}
