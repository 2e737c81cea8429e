/*
 * Checks lookup, use counts and removal in the node cache with a stub source that has a term id
 * but no positions.
 */
#include "storage/fulltext/term_node_cache.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

class FixedSource : public CPositionSource {
 public:
  explicit FixedSource(int32_t termId) : CPositionSource(termId, 10) {}
  int32_t Next(CReadState* state, int32_t) override { return state->position = EndMarker() + 1; }
  int32_t OccurrenceCount() const override { return 0; }
};

TEST(TermNodeCacheTest, FindsByTermIdAcrossOneBucketAndCountsUses) {
  CTermNodeCache cache;
  // 5 and 5 + 9973 share a bucket; a mark's negative id -5 too.
  for (int32_t id : {5, 5 + CTermNodeCache::kBucketCount, -5, INT32_MIN}) {
    cache.Insert(std::make_unique<FixedSource>(id));
  }
  EXPECT_EQ(cache.Size(), 4u);
  CPositionSource* found = cache.Find(5 + CTermNodeCache::kBucketCount);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->TermId(), 5 + CTermNodeCache::kBucketCount);
  // A new source starts at one use, and Find adds the second.
  EXPECT_EQ(found->UseCount(), 2);
  EXPECT_EQ(cache.Find(INT32_MIN)->TermId(), INT32_MIN);
  EXPECT_EQ(cache.Find(6), nullptr);
}

TEST(TermNodeCacheTest, SweepDeletesOnlyUnusedSources) {
  CTermNodeCache cache;
  // Insert leaves the count at 1, so this release brings it to 0 and lets the sweep delete the
  // source, while term 2 keeps its use.
  cache.Insert(std::make_unique<FixedSource>(1))->ReleaseUse();
  cache.Insert(std::make_unique<FixedSource>(2));
  cache.SweepUnused();
  EXPECT_EQ(cache.Find(1), nullptr);
  EXPECT_NE(cache.Find(2), nullptr);
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0u);
  // Clear keeps the bucket's list number, so this insert refills the same list.
  EXPECT_NE(cache.Insert(std::make_unique<FixedSource>(2)), nullptr);
  EXPECT_EQ(cache.Size(), 1u);
}

}  // namespace
