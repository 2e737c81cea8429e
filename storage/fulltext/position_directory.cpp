/*
 * Sizes the stretches from the last position and the count, then fills their first indexes in one
 * forward pass.
 */
#include "storage/fulltext/position_directory.h"

int32_t BuildPositionDirectory(std::span<const int32_t> positions, std::vector<int32_t>* firsts) {
  firsts->clear();
  if (positions.empty()) return 0;
  // Clamped so that an array of negative positions still gets one stretch.
  const int64_t last = std::max(positions.back(), 0);
  int32_t shift = 0;
  // About two positions a stretch: fewer stretches than half the positions, plus one.
  while ((last >> shift) > static_cast<int64_t>(positions.size() / 2)) ++shift;
  // Positions 3, 10, 20, 40 give shift 4, three stretches and firsts 0, 2, 3.
  const size_t stretches = static_cast<size_t>(last >> shift) + 1;
  firsts->resize(stretches);
  size_t at = 0;
  for (size_t k = 0; k < stretches; ++k) {
    const int64_t begin = static_cast<int64_t>(k) << shift;
    while (at < positions.size() && positions[at] < begin) ++at;
    (*firsts)[k] = static_cast<int32_t>(at);
  }
  return shift;
}
