// CIntArray: a growable array of 32-bit ints (record ids, positions, book numbers).
// Not locked: one thread at a time.
#pragma once

#include <cassert>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class CIntArray {
 public:
  // Empty: no items, capacity 0, count 0.
  CIntArray() = default;
  // A copy whose capacity equals the source's count.
  CIntArray(const CIntArray& other);
  // Capacity and count equal the vector's size.
  explicit CIntArray(const std::vector<int32_t>& values);
  // Takes the source's items; the source is left empty.
  CIntArray(CIntArray&& other) noexcept;
  // Same as Copy.
  CIntArray& operator=(const CIntArray& other);
  CIntArray& operator=(CIntArray&& other) noexcept;
  ~CIntArray() = default;

  // Ensures capacity >= n: from 0 the capacity becomes n, else max(2 x capacity, n). The items
  // keep their values and new slots read 0. Returns 1; a negative n is refused (asserted) with 0.
  int Reserve(int n);
  // Reserves n and sets the count to n; a smaller n only lowers the count. 1, or 0 for negative n.
  int SetSize(int n);
  // Count becomes 0; capacity and items stay. Returns 1.
  int RemoveAll();
  // Appends value, reserving count + 1. Inline: row lists are built one item at a time.
  void Add(int32_t value) {
    assert(m_count < std::numeric_limits<int>::max());
    if (m_count == m_capacity) Reserve(m_count + 1);
    m_items[static_cast<size_t>(m_count++)] = value;
  }
  // Count and items become the source's, reserving the source's count first.
  void Copy(const CIntArray& other);
  // The same from a vector.
  void AssignVector(const std::vector<int32_t>& values);
  // Appends every item of the source (the array itself may be the source).
  void Append(const CIntArray& other);

  // The last item, or -1 when the array is empty.
  int32_t Last() const;
  // One past the last item in use.
  int32_t* End() { return m_items.get() + m_count; }
  const int32_t* End() const { return m_items.get() + m_count; }

  // The items; null while nothing was ever reserved. Valid until the next growth.
  int32_t* GetData() { return m_items.get(); }
  const int32_t* GetData() const { return m_items.get(); }
  int GetCount() const { return m_count; }
  int GetCapacity() const { return m_capacity; }
  bool IsEmpty() const { return m_count == 0; }

  // Item index, which must lie in 0 .. count - 1 (asserted).
  int32_t& operator[](int index);
  int32_t operator[](int index) const;

  int32_t* begin() { return GetData(); }
  int32_t* end() { return End(); }
  const int32_t* begin() const { return GetData(); }
  const int32_t* end() const { return End(); }

 private:
  void CopyFrom(const int32_t* items, int count);

  std::unique_ptr<int32_t[]> m_items;
  int m_capacity = 0;
  int m_count = 0;
};
