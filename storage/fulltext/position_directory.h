// CPositionDirectory: for an ascending position array, the index of its first position at or
// after each stretch of 2^shift positions, the stretches sized so that each holds about two
// positions. A search for a position then starts a step or two before it, with no halving.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct CPositionDirectory {
  // firsts[k]: the index of the first position at or after k << shift (the array's size when
  // none is).
  std::span<const int32_t> firsts;
  int32_t shift = 0;

  bool Empty() const { return firsts.empty(); }
  // An index at or before the first of the size positions at or after value, with at most
  // the positions of value's stretch between them.
  size_t Lower(int64_t value, size_t size) const {
    if (value <= 0) return 0;
    const uint64_t stretch = static_cast<uint64_t>(value) >> shift;
    if (stretch >= firsts.size()) return size;
    return std::min(static_cast<size_t>(firsts[stretch]), size);
  }
  // Lower for a value at most the last position: its stretch has an entry.
  size_t LowerWithin(int64_t value) const {
    return value > 0 ? static_cast<size_t>(firsts[static_cast<uint64_t>(value) >> shift]) : 0;
  }
  // The index of the first of positions at or after value: a few steps on from Lower, or a
  // halving inside value's stretch where it holds more (a cluster of positions).
  size_t Find(std::span<const int32_t> positions, int64_t value) const {
    constexpr size_t kSteps = 8;
    size_t at = Lower(value, positions.size());
    const size_t stop = std::min(positions.size(), at + kSteps);
    while (at < stop && positions[at] < value) ++at;
    if (at < stop || at == positions.size() || positions[at] >= value) return at;
    const uint64_t stretch = static_cast<uint64_t>(value) >> shift;
    const size_t end = stretch + 1 < firsts.size()
                           ? std::min(static_cast<size_t>(firsts[stretch + 1]), positions.size())
                           : positions.size();
    return static_cast<size_t>(std::lower_bound(positions.begin() + static_cast<std::ptrdiff_t>(at),
                                                positions.begin() + static_cast<std::ptrdiff_t>(end), value) -
                               positions.begin());
  }
};

// One ascending position array of a source, with its directory.
struct CPositionArray {
  std::span<const int32_t> positions;
  CPositionDirectory directory;
};

// The directory of positions into *firsts; returns its shift. Any thread may call it.
int32_t BuildPositionDirectory(std::span<const int32_t> positions, std::vector<int32_t>* firsts);
