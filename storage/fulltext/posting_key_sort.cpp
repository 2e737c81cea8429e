#include "storage/fulltext/posting_key_sort.h"

void SortGroupByKey(const uint64_t* postings, size_t count, int32_t* out, std::array<uint32_t, kGroupKeys>* ends) {
  std::array<uint32_t, kGroupKeys>& at = *ends;
  at.fill(0);
  for (size_t i = 0; i < count; ++i) ++at[PlaceInGroup(PostingKey(postings[i]))];
  uint32_t sum = 0;
  for (uint32_t& place : at) {
    const uint32_t n = place;
    place = sum;
    sum += n;
  }
  // Each place's start moves on to its end as its postings are copied.
  for (size_t i = 0; i < count; ++i) out[at[PlaceInGroup(PostingKey(postings[i]))]++] = PostingPosition(postings[i]);
}
