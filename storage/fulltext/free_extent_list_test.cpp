/*
 * Checks CFreeExtentList with tables of cases: extents are freed in a given order, then the
 * resulting list, or one allocation from it, is compared with the expected one.
 */
#include "storage/fulltext/free_extent_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Extents = std::vector<CExtent>;

// Built through Free, so the order of extents matters: ties keep it and neighbours merge.
CFreeExtentList ListOf(const Extents& extents) {
  CFreeExtentList list;
  for (const CExtent& extent : extents) list.Free(extent);
  return list;
}

TEST(FreeExtentListTest, FreeingMergesNeighboursAndKeepsTheListSmallestFirst) {
  // Units count 16 bytes: {3, 32} covers units 3 and 4, so it touches {5, 16}.
  const struct {
    const char* what;
    Extents freed;
    Extents expected;
  } cases[] = {
      {"apart, in size order", {{10, 64}, {3, 16}, {20, 32}}, {{3, 16}, {20, 32}, {10, 64}}},
      {"equal sizes keep the order they came in", {{10, 16}, {3, 16}}, {{10, 16}, {3, 16}}},
      {"one that ends where the new one begins", {{3, 32}, {5, 16}}, {{3, 48}}},
      {"one that begins where the new one ends", {{5, 16}, {3, 32}}, {{3, 48}}},
      {"a gap filled joins both sides", {{3, 16}, {5, 16}, {4, 16}, {9, 16}}, {{9, 16}, {3, 48}}},
      {"a merged extent moves to its new size", {{3, 16}, {20, 32}, {4, 32}}, {{20, 32}, {3, 48}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ListOf(c.freed).Extents(), c.expected);
  }
}

TEST(FreeExtentListTest, AllocationTakesTheSmallestFitSplittingOnlyAmpleExtents) {
  // A split of {3, 304} for 33 bytes takes 48, or 3 units, and leaves {6, 256}. When nothing fits,
  // 17 bytes round to 32 and the end goes from 100 to 102.
  const struct {
    const char* what;
    Extents free;
    int64_t n;
    CExtent taken;
    Extents left;
    int32_t endAfter;
  } cases[] = {
      {"the smallest that holds n", {{3, 32}, {10, 64}}, 20, {3, 32}, {{10, 64}}, 100},
      {"an extent under n + 256 bytes is taken whole", {{3, 288}}, 33, {3, 288}, {}, 100},
      {"n + 256 bytes or more: n rounded up to 16, the rest free", {{3, 304}}, 33, {3, 48}, {{6, 256}}, 100},
      {"none fits: at the end", {{3, 16}}, 17, {100, 32}, {{3, 16}}, 102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CFreeExtentList list = ListOf(c.free);
    int32_t end = 100;
    EXPECT_EQ(list.Allocate(c.n, &end), c.taken);
    EXPECT_EQ(list.Extents(), c.left);
    EXPECT_EQ(end, c.endAfter);
  }
  CFreeExtentList list;
  // Two units from here would end at INT32_MAX + 1, one too far; a failed call leaves end alone.
  int32_t end = INT32_MAX - 1;
  EXPECT_EQ(list.Allocate(32, &end), CExtent{});  // the end would pass 2^31 - 1 units
  EXPECT_EQ(list.Allocate(0, &end), CExtent{});
  EXPECT_EQ(end, INT32_MAX - 1);
}

}  // namespace
