/*
 * Checks the unset marker, the touch margin and the union of rectangles, mostly at the values
 * where the answer flips.
 */
#include "common/rect_util.h"

#include <gtest/gtest.h>

#include <limits>

TEST(RectUtilTest, UnsetMeansAllFourAtTheSentinel) {
  EXPECT_TRUE(IsRectUnset(-10000, -10000, -10000, -10000));
  EXPECT_TRUE(IsRectUnset(kUnsetRect));
  // A single differing coordinate is enough to make the rectangle count as set.
  EXPECT_FALSE(IsRectUnset(-10000, -10000, -10000, 0));
  EXPECT_FALSE(IsRectUnset(0, -10000, -10000, -10000));
  EXPECT_FALSE(IsRectUnset(RECT{}));
}

TEST(RectUtilTest, TouchAllowsOneFreeLineBetween) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    RECT a;
    RECT b;
    bool touch;
  };
  // Each axis is tried just inside and just outside the margin, and one pair in both orders. The
  // last row has a right edge of kMax, where adding the margin in 32 bits would overflow.
  const Case cases[] = {
      {{0, 0, 10, 10}, {12, 0, 20, 10}, true},   // one column (11) between
      {{0, 0, 10, 10}, {13, 0, 20, 10}, false},  // two columns between
      {{12, 0, 20, 10}, {0, 0, 10, 10}, true},
      {{0, 0, 10, 10}, {0, 12, 10, 20}, true},
      {{0, 0, 10, 10}, {0, 13, 10, 20}, false},
      {{0, 0, 10, 10}, {12, 12, 20, 20}, true},  // diagonal neighbours
      {{0, 0, 10, 10}, {12, 13, 20, 20}, false},
      {{0, 0, 10, 10}, {3, 3, 5, 5}, true},  // one inside the other
      {{0, 0, 10, 10}, {-20, 0, -3, 10}, false},
      {{kMax - 1, kMin, kMax, kMax}, {kMin, kMin, kMin + 1, kMax}, false},  // no overflow
      {{kMax - 1, 0, kMax, 1}, {kMax, 0, kMax, 1}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RectsTouch(c.a, c.b), c.touch)
        << c.a.left << "," << c.a.top << "," << c.a.right << "," << c.a.bottom << " / " << c.b.left << "," << c.b.top
        << "," << c.b.right << "," << c.b.bottom;
  }
}

TEST(RectUtilTest, UnionSkipsAnUnsetSide) {
  const RECT r{1, 2, 3, 4};
  RECT out{};
  EXPECT_EQ(UnionRects(&out, kUnsetRect, r), &out);
  EXPECT_EQ(out, r);
  UnionRects(&out, r, kUnsetRect);
  EXPECT_EQ(out, r);
  // With both sides unset the result must stay unset.
  UnionRects(&out, kUnsetRect, kUnsetRect);
  EXPECT_TRUE(IsRectUnset(out));
  // Each edge is chosen on its own: left -5 and bottom 10 come from the second rectangle, top 2
  // and right 3 from r.
  UnionRects(&out, r, RECT{-5, 3, 2, 10});
  EXPECT_EQ(out, (RECT{-5, 2, 3, 10}));
}
