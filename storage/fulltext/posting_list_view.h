// CPostingListView: one list's positions as cursors read them, found by decoding its varint
// deltas once. A cursor that checks a candidate position gallops through the array to it, in a
// few steps in any list, where decoding would read every delta on the way. The store keeps the
// views of the lists it was asked for until the lists change, so a list is decoded once, not
// once per query.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Read-only once made: any thread may read it.
struct CPostingListView {
  // Ascending (equal neighbours where a delta is 0), up to the first damage: a truncated or
  // over-long varint, or a position past 2^31 - 1.
  std::vector<int32_t> positions;
};

// The view of a list's bytes; never null. Any thread may call it.
std::shared_ptr<const CPostingListView> MakePostingListView(const std::vector<uint8_t>& bytes);
