// The sort of a group of postings by term: each posting packed as one 64-bit word, its term's key
// in the high 32 bits and its position in the low 32. A group holds the postings of keys that
// share every bit above the low kGroupKeyBits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int kGroupKeyBits = 9;
constexpr uint32_t kGroupKeys = uint32_t{1} << kGroupKeyBits;

constexpr uint64_t PackPosting(uint32_t key, int32_t position) {
  return (uint64_t{key} << 32) | static_cast<uint32_t>(position);
}
constexpr uint32_t PostingKey(uint64_t posting) { return static_cast<uint32_t>(posting >> 32); }
constexpr int32_t PostingPosition(uint64_t posting) { return static_cast<int32_t>(static_cast<uint32_t>(posting)); }
// The group of a key, and the key's place in it.
constexpr uint32_t GroupOfKey(uint32_t key) { return key >> kGroupKeyBits; }
constexpr uint32_t PlaceInGroup(uint32_t key) { return key & (kGroupKeys - 1); }

// Copies the positions of the count postings (fewer than 2^32) of one group into out (room for
// count) sorted by key, those of one key keeping their order: the keys follow from the ends.
// (*ends)[p] is then where the positions of the key at place p end in out; they start at the end
// of the place before (0 for the first). One counting pass: its buckets stay in the caches where
// a scatter to every term would not, and the positions alone take half the room of the postings.
void SortGroupByKey(const uint64_t* postings, size_t count, int32_t* out, std::array<uint32_t, kGroupKeys>* ends);
