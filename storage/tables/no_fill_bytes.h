// CNoFillBytes: a byte vector whose growth leaves the new bytes as they come from the heap,
// for buffers that a read fills at once. A million-row table's streams come to tens of
// megabytes at open: zeroing them first would cost about as much as reading them.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

template <typename T>
class CNoFillAllocator : public std::allocator<T> {
 public:
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = CNoFillAllocator<U>;
  };

  CNoFillAllocator() noexcept = default;
  template <typename U>
  explicit CNoFillAllocator(const CNoFillAllocator<U>& /*other*/) noexcept {}

  // Value-initialisation (resize, the count constructor) becomes default-initialisation.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using CNoFillBytes = std::vector<uint8_t, CNoFillAllocator<uint8_t>>;
