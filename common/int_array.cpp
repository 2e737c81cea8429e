/*
 * Manages the buffer behind CIntArray. Reserve is the one place that allocates; SetSize, Append
 * and CopyFrom go through it, and copy construction, Copy and AssignVector all end in CopyFrom.
 * The count stays within the capacity, and lowering it keeps the buffer.
 */
#include "common/int_array.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <utility>

CIntArray::CIntArray(const CIntArray& other) { CopyFrom(other.m_items.get(), other.m_count); }

CIntArray::CIntArray(const std::vector<int32_t>& values) { AssignVector(values); }

// The moved-from pointer becomes null, so capacity and count must drop to 0 with it; a stale count
// would make Last read through null.
CIntArray::CIntArray(CIntArray&& other) noexcept
    : m_items(std::move(other.m_items)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_count(std::exchange(other.m_count, 0)) {}

CIntArray& CIntArray::operator=(const CIntArray& other) {
  Copy(other);
  return *this;
}

CIntArray& CIntArray::operator=(CIntArray&& other) noexcept {
  if (this != &other) {
    m_items = std::move(other.m_items);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_count = std::exchange(other.m_count, 0);
  }
  return *this;
}

int CIntArray::Reserve(int n) {
  assert(n >= 0);
  if (n < 0) {
    return 0;
  }
  if (m_capacity >= n) {
    return 1;
  }
  int64_t capacity = n;
  if (m_capacity != 0) {
    // Doubling in 64 bits cannot overflow, and the result is capped at the int maximum. With
    // capacity 6, n = 7 gives 12 and n = 20 gives 20.
    capacity = std::min<int64_t>(std::max<int64_t>(2 * int64_t{m_capacity}, n), std::numeric_limits<int>::max());
  }
  auto items = std::make_unique<int32_t[]>(static_cast<size_t>(capacity));
  if (m_count > 0) {
    std::memcpy(items.get(), m_items.get(), sizeof(int32_t) * static_cast<size_t>(m_count));
  }
  m_items = std::move(items);
  m_capacity = static_cast<int>(capacity);
  return 1;
}

int CIntArray::SetSize(int n) {
  if (Reserve(n) == 0) {
    return 0;
  }
  // Raising the count within the capacity exposes whatever the slots held: after 1, 2, 3, 4,
  // SetSize(2) and SetSize(4) bring 3 and 4 back.
  m_count = n;
  return 1;
}

int CIntArray::RemoveAll() {
  m_count = 0;
  return 1;
}

void CIntArray::Copy(const CIntArray& other) {
  if (this != &other) {
    CopyFrom(other.m_items.get(), other.m_count);
  }
}

void CIntArray::AssignVector(const std::vector<int32_t>& values) {
  assert(values.size() <= static_cast<size_t>(std::numeric_limits<int>::max()));
  CopyFrom(values.data(), static_cast<int>(values.size()));
}

void CIntArray::Append(const CIntArray& other) {
  // When other is this array, the source range ends exactly where the destination begins, so the
  // memcpy below does not overlap.
  const int added = other.m_count;
  if (added == 0) {
    return;
  }
  assert(int64_t{m_count} + added <= std::numeric_limits<int>::max());
  Reserve(m_count + added);
  // After Reserve the source's items are still at its data pointer, also when it is this array.
  std::memcpy(m_items.get() + m_count, other.m_items.get(), sizeof(int32_t) * static_cast<size_t>(added));
  m_count += added;
}

// An array whose last item is -1 gives the same answer as an empty one; use IsEmpty to tell them
// apart.
int32_t CIntArray::Last() const { return m_count == 0 ? -1 : m_items[static_cast<size_t>(m_count - 1)]; }

int32_t& CIntArray::operator[](int index) {
  assert(index >= 0 && index < m_count);
  return m_items[static_cast<size_t>(index)];
}

int32_t CIntArray::operator[](int index) const {
  assert(index >= 0 && index < m_count);
  return m_items[static_cast<size_t>(index)];
}

// The items must not lie in this array's own buffer, because memcpy forbids overlap; Copy
// therefore turns self-copies away first.
void CIntArray::CopyFrom(const int32_t* items, int count) {
  Reserve(count);
  // An empty source may have a null data pointer, which memcpy must not be given.
  if (count > 0) {
    std::memcpy(m_items.get(), items, sizeof(int32_t) * static_cast<size_t>(count));
  }
  m_count = count;
}
