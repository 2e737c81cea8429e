#include "storage/fulltext/position_map.h"

#include <algorithm>
#include <limits>

namespace {

int32_t SaturateToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// len cut so that the piece ends at border; the border lies after pos.
int32_t CutAt(int32_t pos, int32_t len, int32_t border) {
  const int64_t room = static_cast<int64_t>(border) - pos;
  return len >= room ? static_cast<int32_t>(room) : len;
}

}  // namespace

void CPositionMap::AddPair(int32_t outputOffset, int32_t sourceOffset) {
  m_pairs.push_back({outputOffset, sourceOffset});
}

void CPositionMap::AppendShifted(int32_t shift, const CPositionMap& other) {
  const size_t count = other.m_pairs.size();
  m_pairs.reserve(m_pairs.size() + count);
  for (size_t i = 0; i < count; ++i) {
    const Pair pair = other.m_pairs[i];
    m_pairs.push_back({SaturateToInt32(static_cast<int64_t>(pair.outputOffset) + shift), pair.sourceOffset});
  }
}

CHit CPositionMap::MapHit(int32_t id, int32_t pos, int32_t len, int* hint) const {
  const int count = static_cast<int>(m_pairs.size());
  // i ends as the last pair at or before pos, seen from the hint: forward while the next pair
  // still starts at or before pos, backward while pair i starts after it. Either way pair
  // i + 1 (when there is one) starts after pos, so a cut piece is never empty.
  int i = std::clamp(*hint, -1, count - 1);
  while (i + 1 < count && m_pairs[i + 1].outputOffset <= pos) ++i;
  while (i >= 0 && m_pairs[i].outputOffset > pos) --i;
  if (i < 0) return {id, pos, count == 0 ? len : CutAt(pos, len, m_pairs[0].outputOffset)};
  *hint = i;
  const Pair& pair = m_pairs[i];
  const int32_t mapped = SaturateToInt32(static_cast<int64_t>(pos) + pair.sourceOffset - pair.outputOffset);
  return {id, mapped, i + 1 < count ? CutAt(pos, len, m_pairs[i + 1].outputOffset) : len};
}

CHitList CPositionMap::MapHits(const CHitList& hits) const {
  CHitList mapped;
  mapped.reserve(hits.size());
  int hint = 0;
  for (const CHit& hit : hits) {
    int32_t pos = hit.pos;
    int32_t remaining = hit.len;
    CHit piece = MapHit(hit.id, pos, remaining, &hint);
    mapped.push_back(piece);
    // A short piece ends at a pair's outputOffset, so pos stays a valid 32-bit offset.
    while (piece.len < remaining) {
      pos += piece.len;
      remaining -= piece.len;
      piece = MapHit(hit.id, pos, remaining, &hint);
      mapped.push_back(piece);
    }
  }
  return mapped;
}
