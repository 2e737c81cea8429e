// CConditionItem and CConditionItemArray: the search conditions that the data service makes
// from metadata fields. Not locked: one thread at a time.
#pragma once

#include <array>
#include <vector>

#include "platform/cstring.h"

struct CConditionItem {
  int m_kind = 4;
  int m_code = 0;
  std::array<CString, 4> m_texts;
};

class CConditionItemArray {
 public:
  // No items, capacity 0.
  CConditionItemArray() = default;

  // Copies item into the next slot; when the array is full its capacity grows by 10 first.
  void Add(const CConditionItem& item);

  int GetCount() const { return m_count; }
  int GetCapacity() const { return static_cast<int>(m_items.size()); }
  // Item index, which must lie in 0 .. count - 1 (asserted).
  CConditionItem& operator[](int index);
  const CConditionItem& operator[](int index) const;

 private:
  std::vector<CConditionItem> m_items;  // capacity constructed items; the first count in use
  int m_count = 0;
};
