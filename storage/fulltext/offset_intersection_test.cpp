#include "storage/fulltext/offset_intersection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

std::vector<int32_t> RandomPositions(std::mt19937* random, int count, int32_t first, int32_t maxGap) {
  std::uniform_int_distribution<int32_t> gap(0, maxGap);
  std::vector<int32_t> positions;
  for (int32_t at = first; static_cast<int>(positions.size()) < count;) positions.push_back(at += gap(*random));
  return positions;
}

// Where the walk must stop, from the definition: the first x with a y equal to it shifted, and
// the first such y; null when there is none.
std::pair<const int32_t*, const int32_t*> FirstPair(const std::vector<int32_t>& x, size_t fromX,
                                                    const std::vector<int32_t>& y, size_t fromY, int64_t shift) {
  for (size_t i = fromX; i < x.size(); ++i) {
    const auto found = std::lower_bound(y.begin() + static_cast<std::ptrdiff_t>(fromY), y.end(), x[i] + shift);
    if (found != y.end() && *found == x[i] + shift) return {&x[i], &*found};
  }
  return {nullptr, nullptr};
}

// Both walks, from several starting points each, against the definition: dense lists (pairs in
// every block, equal neighbours), sparse ones (long runs of blocks with none), a negative shift,
// lists shorter than a block, one empty, and positions near 2^31 - 1 where a shifted sum wraps.
TEST(OffsetIntersectionTest, WalksStopAtTheFirstPairThatMatchesAtTheShift) {
  std::mt19937 random(21);
  const struct {
    const char* what;
    std::vector<int32_t> x;
    std::vector<int32_t> y;
    int64_t shift;
  } cases[] = {
      {"dense with repeats", RandomPositions(&random, 400, 0, 3), RandomPositions(&random, 400, 0, 3), 1},
      {"sparse", RandomPositions(&random, 600, 0, 40), RandomPositions(&random, 500, 0, 50), 2},
      {"negative shift", RandomPositions(&random, 300, 0, 12), RandomPositions(&random, 300, 0, 10), -3},
      {"shorter than a block", {3, 9, 12}, {1, 5, 10, 14, 20}, 1},
      {"one empty", {}, RandomPositions(&random, 50, 0, 4), 0},
      {"near the top", RandomPositions(&random, 200, INT32_MAX - 2000, 8),
       RandomPositions(&random, 200, INT32_MAX - 2000, 8), 4},
  };
  using Walk = void (*)(const int32_t**, const int32_t*, const int32_t**, const int32_t*, int64_t);
  for (const Walk walk : {&WalkToCommonPair, &WalkToCommonPairScalar}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      for (size_t fromX = 0; fromX <= c.x.size(); fromX += 7) {
        for (size_t fromY = 0; fromY <= c.y.size(); fromY += 13) {
          const int32_t* x = c.x.data() + fromX;
          const int32_t* y = c.y.data() + fromY;
          walk(&x, c.x.data() + c.x.size(), &y, c.y.data() + c.y.size(), c.shift);
          const auto expected = FirstPair(c.x, fromX, c.y, fromY, c.shift);
          if (expected.first) {
            ASSERT_EQ(x, expected.first) << fromX << " " << fromY;
            ASSERT_EQ(y, expected.second) << fromX << " " << fromY;
          } else {
            ASSERT_TRUE(x == c.x.data() + c.x.size() || y == c.y.data() + c.y.size()) << fromX << " " << fromY;
          }
        }
      }
    }
  }
}

}  // namespace
