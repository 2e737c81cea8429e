// CPostingListView: one list's positions as cursors read them, found by decoding its varint
// deltas once. A cursor that checks a candidate position gallops through the array to it, in a
// few steps in any list, where decoding would read every delta on the way. The store keeps the
// views of the lists it was asked for until the lists change, so a list is decoded once, not
// once per query. A list so dense that a bit for every position up to its last takes no more
// room than its positions (a punctuation mark's, say) also keeps those bits: a check of one
// position is then one bit, where a gallop through the array misses the cache at every step.
// Every list keeps a directory of its array besides (position_directory.h), so that a check of a
// position in a long array starts a step or two before it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Read-only once made: any thread may read it.
struct CPostingListView {
  // Ascending (equal neighbours where a delta is 0), up to the first damage: a truncated or
  // over-long varint, or a position past 2^31 - 1.
  std::vector<int32_t> positions;
  // Bit p (word p / 64, bit p % 64) set exactly when p is one of the positions, up to the last
  // of them; empty for a list less dense than one position in 32.
  std::vector<uint64_t> bitmap;
  // The directory of positions (see CPositionDirectory).
  std::vector<int32_t> directory;
  int32_t directoryShift = 0;
  // The byte offset of the first damage, where decoding stopped; -1 for a list read whole.
  int64_t damagedAt = -1;
};

// A list at least this dense (positions per position up to its last, inverted) keeps a bitmap.
constexpr int64_t kBitmapMaxSpacing = 32;

// The view of a list's bytes; never null. Any thread may call it.
std::shared_ptr<const CPostingListView> MakePostingListView(const std::vector<uint8_t>& bytes);
