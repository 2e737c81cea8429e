// CTermNode: the positions of one term in the index of one text, held in memory in
// ascending order.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/fulltext/position_source.h"

// Made, filled and read by the one search that owns its text index.
class CTermNode final : public CPositionSource {
 public:
  CTermNode(int32_t termId, int32_t endMarker) : CPositionSource(termId, endMarker) {}

  // The first stored position greater than after, searched from the state's index on; *state
  // then holds it and its index. When none is left (or the state's index lies past the
  // positions), *state holds {EndMarker() + 1, the position count} and so does the result.
  int32_t Next(CReadState* state, int32_t after) override;
  // The number of positions.
  int32_t OccurrenceCount() const override { return static_cast<int32_t>(m_positions.size()); }

  // Counts one occurrence that a later Append will bring, so that the first Append reserves
  // room for all of them.
  void CountOccurrence() { ++m_expected; }
  // Appends a position; callers append in ascending order, or call SortPositions afterwards.
  void Append(int32_t position);
  // Puts the positions in ascending order.
  void SortPositions();
  const std::vector<int32_t>& GetPositions() const { return m_positions; }

 private:
  int32_t m_expected = 0;
  std::vector<int32_t> m_positions;
};
