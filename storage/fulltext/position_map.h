// CPositionMap: carries offsets of a converted text back to the markup it was made from.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/fulltext/hit_list.h"

// Pairs {outputOffset, sourceOffset}: the converted text from outputOffset on was copied
// from the source from sourceOffset on, unit for unit, up to the next pair's outputOffset.
// Converters append pairs in ascending outputOffset order. A map is used by one thread at a
// time; its const members may be called from several threads at once.
class CPositionMap {
 public:
  struct Pair {
    int32_t outputOffset = 0;
    int32_t sourceOffset = 0;

    bool operator==(const Pair&) const = default;
  };

  // Appends one pair.
  void AddPair(int32_t outputOffset, int32_t sourceOffset);

  // Appends every pair of other in its order, outputOffset moved by shift (saturated to the
  // 32-bit range), sourceOffset unchanged. other may be this map.
  void AppendShifted(int32_t shift, const CPositionMap& other);

  // Maps the hit {id, pos, len} through the pair i that holds pos (the last pair at or before
  // it): the position moves by that pair's source minus output offset, and the length is cut
  // where the next pair begins. A hit before the first pair keeps its position and is cut
  // where the first pair begins. *hint is where the search starts (any value); it is left at
  // i when a pair holds pos. Ascending calls cost amortised constant time each.
  CHit MapHit(int32_t id, int32_t pos, int32_t len, int* hint) const;

  // Every hit mapped in list order, each split at the pair borders it crosses into pieces
  // with its id whose lengths add up to its own. Hits in ascending pos order map in one
  // forward pass; others are still mapped right. Returns a new list owned by the caller.
  CHitList MapHits(const CHitList& hits) const;

  const std::vector<Pair>& GetPairs() const { return m_pairs; }
  void Clear() { m_pairs.clear(); }

 private:
  std::vector<Pair> m_pairs;
};
