// The sort of a group of postings: by key, those of one key in their order, and where each
// key's postings end.
#include "storage/fulltext/posting_key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TEST(PostingKeySortTest, SortsAGroupByKeyKeepingTheOrderOfEqualKeys) {
  std::mt19937 random(11);
  // Groups 0 and a high one; one key only, a few, every place.
  for (const uint32_t group : {0u, 0x1234u}) {
    for (const uint32_t keys : {1u, 3u, kGroupKeys}) {
      SCOPED_TRACE(testing::Message() << "group " << group << ", " << keys << " keys");
      std::uniform_int_distribution<uint32_t> place(0, keys - 1);
      std::vector<uint64_t> postings;
      // Positions in the order added, some negative: the sort must leave them as they were.
      for (int32_t i = 0; i < 5000; ++i) {
        postings.push_back(PackPosting((group << kGroupKeyBits) | place(random) * (kGroupKeys / keys), i - 100));
      }
      std::vector<uint64_t> expected = postings;
      std::stable_sort(expected.begin(), expected.end(),
                       [](uint64_t a, uint64_t b) { return PostingKey(a) < PostingKey(b); });
      std::vector<int32_t> sorted(postings.size());
      std::array<uint32_t, kGroupKeys> ends{};
      SortGroupByKey(postings.data(), postings.size(), sorted.data(), &ends);
      uint32_t start = 0;
      for (uint32_t p = 0; p < kGroupKeys; ++p) {
        ASSERT_GE(ends[p], start);
        for (uint32_t i = start; i < ends[p]; ++i) {
          ASSERT_EQ(PostingKey(expected[i]), (group << kGroupKeyBits) | p);
          ASSERT_EQ(sorted[i], PostingPosition(expected[i]));
        }
        start = ends[p];
      }
      EXPECT_EQ(start, postings.size());
    }
  }
  EXPECT_EQ(PostingPosition(PackPosting(7, -5)), -5);
  EXPECT_EQ(PostingKey(PackPosting(0xFFFFFFFF, -1)), 0xFFFFFFFFu);
}

}  // namespace
