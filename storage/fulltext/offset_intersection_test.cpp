#include "storage/fulltext/offset_intersection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<int32_t> RandomPositions(std::mt19937* random, int count, int32_t first, int32_t maxGap) {
  std::uniform_int_distribution<int32_t> gap(0, maxGap);
  std::vector<int32_t> positions;
  for (int32_t at = first; static_cast<int>(positions.size()) < count;) positions.push_back(at += gap(*random));
  return positions;
}

// From the definition: x - bias, once each, for each x from fromX on below xLimit whose shifted
// value y holds.
std::vector<int32_t> Matches(const std::vector<int32_t>& x, size_t fromX, int64_t xLimit, const std::vector<int32_t>& y,
                             int64_t shift, int64_t bias) {
  std::vector<int32_t> matches;
  for (size_t i = fromX; i < x.size() && x[i] < xLimit; ++i) {
    const int32_t start = static_cast<int32_t>(x[i] - bias);
    if (std::binary_search(y.begin(), y.end(), x[i] + shift) && (matches.empty() || matches.back() != start)) {
      matches.push_back(start);
    }
  }
  return matches;
}

// Collects from fromX on, max at a time, until a call gives fewer; checks what each call gives
// back and returns all that was collected.
// An array's directory, as views keep it.
struct CBuiltDirectory {
  explicit CBuiltDirectory(const std::vector<int32_t>& positions) : shift(BuildPositionDirectory(positions, &firsts)) {}
  CPositionDirectory Get() const { return {firsts, shift}; }

  std::vector<int32_t> firsts;
  int32_t shift;
};

using Collect = const int32_t* (*)(const int32_t*, const int32_t*, int64_t, std::span<const int32_t>,
                                   const CPositionDirectory&, int64_t, int64_t, size_t, std::vector<int32_t>*);

std::vector<int32_t> CollectAll(Collect collect, const std::vector<int32_t>& x, size_t fromX, int64_t xLimit,
                                const std::vector<int32_t>& y, const CPositionDirectory& directory, int64_t shift,
                                int64_t bias, size_t max) {
  std::vector<int32_t> found;
  // Held with no room past its end, so that the sanitizer sees a read past y's last position.
  const std::vector<int32_t> exactY(y.begin(), y.end());
  const int32_t* at = x.data() + fromX;
  const int32_t* const end = x.data() + x.size();
  for (;;) {
    const size_t before = found.size();
    at = collect(at, end, xLimit, exactY, directory, shift, bias, max, &found);
    EXPECT_LE(found.size() - before, max);
    if (found.size() - before < max) break;
  }
  EXPECT_TRUE(at == end || *at >= xLimit);
  return found;
}

// Both forms against the definition, from several starting points, with and without a limit, and
// collected a few at a time: lists of like density and y a few times denser (blocks, whose
// stretches start past the last one's end or through the directory), y far denser (a probe for
// each x), equal neighbours, clusters far denser than a directory stretch, a negative shift, lists
// shorter than a block, one empty, and positions near 2^31 - 1 where a shifted sum wraps.
TEST(OffsetIntersectionTest, CollectsEveryPositionWhoseShiftedValueTheOtherArrayHolds) {
  std::mt19937 random(21);
  std::vector<int32_t> clustered = RandomPositions(&random, 300, 0, 60);
  for (const int32_t p : RandomPositions(&random, 200, clustered.back(), 0)) clustered.push_back(p + 1);
  for (const int32_t p : RandomPositions(&random, 300, clustered.back(), 1)) clustered.push_back(p + 1);
  const struct {
    const char* what;
    std::vector<int32_t> x;
    std::vector<int32_t> y;
    int64_t shift;
  } cases[] = {
      {"dense with repeats", RandomPositions(&random, 400, 0, 3), RandomPositions(&random, 400, 0, 3), 1},
      {"sparse", RandomPositions(&random, 600, 0, 40), RandomPositions(&random, 500, 0, 50), 2},
      {"y a few times denser", RandomPositions(&random, 300, 0, 20), RandomPositions(&random, 1500, 0, 3), 1},
      {"y far denser", RandomPositions(&random, 80, 0, 200), RandomPositions(&random, 3000, 0, 4), 1},
      {"clustered", RandomPositions(&random, 500, 0, 30), clustered, -1},
      {"negative shift", RandomPositions(&random, 300, 0, 12), RandomPositions(&random, 300, 0, 10), -3},
      {"shorter than a block", {3, 9, 12}, {1, 5, 10, 14, 20}, 1},
      {"x empty", {}, RandomPositions(&random, 50, 0, 4), 0},
      {"y empty", RandomPositions(&random, 50, 0, 4), {}, 0},
      {"near the top", RandomPositions(&random, 200, INT32_MAX - 2000, 8),
       RandomPositions(&random, 200, INT32_MAX - 2000, 8), 4},
  };
  for (const Collect collect : {&CollectOffsetMatches, &CollectOffsetMatchesScalar}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const CBuiltDirectory built(c.y);
      const CPositionDirectory directory = built.Get();
      const int64_t bias = 2;
      for (size_t fromX = 0; fromX <= c.x.size(); fromX += 37) {
        const int64_t top = c.x.empty() ? 0 : int64_t{c.x.back()} + 1;
        for (const int64_t xLimit : {top, c.x.empty() ? top : int64_t{c.x[c.x.size() / 2]}}) {
          const std::vector<int32_t> expected = Matches(c.x, fromX, xLimit, c.y, c.shift, bias);
          for (const size_t max : {size_t{3}, size_t{100000}}) {
            SCOPED_TRACE(testing::Message() << fromX << " " << xLimit << " " << max);
            EXPECT_EQ(CollectAll(collect, c.x, fromX, xLimit, c.y, directory, c.shift, bias, max), expected);
          }
        }
      }
    }
  }
}

// The edges of the vector blocks: every length of x up to three blocks and every start in it,
// so that each count of a last short block is met, against a y that ends inside x's range (the
// blocks that reach y's last positions), and x whose equal neighbours are all held, collected a
// few at a time (a block giving one start twice must not end the search early).
TEST(OffsetIntersectionTest, CollectsAcrossBlockEdgesYsEndAndRepeatsAtTheGoal) {
  std::mt19937 random(5);
  const std::vector<int32_t> x = RandomPositions(&random, 50, 0, 3);
  std::vector<int32_t> y = RandomPositions(&random, 60, 0, 3);
  y.resize(30);
  std::vector<int32_t> repeats;
  for (int32_t p = 0; p < 40; ++p) repeats.insert(repeats.end(), 1 + p % 4, p * 2);
  std::vector<int32_t> even;
  for (int32_t p = 0; p < 100; ++p) even.push_back(p * 2 + 1);
  const struct {
    const char* what;
    const std::vector<int32_t>& x;
    const std::vector<int32_t>& y;
    int64_t shift;
  } cases[] = {{"y ends inside", x, y, 1}, {"repeats", repeats, even, 1}};
  for (const Collect collect : {&CollectOffsetMatches, &CollectOffsetMatchesScalar}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const CBuiltDirectory built(c.y);
      const CPositionDirectory directory = built.Get();
      for (size_t length = 0; length <= c.x.size(); ++length) {
        const std::vector<int32_t> prefix(c.x.begin(), c.x.begin() + static_cast<std::ptrdiff_t>(length));
        const int64_t top = prefix.empty() ? 0 : int64_t{prefix.back()} + 1;
        for (size_t fromX = 0; fromX <= length; ++fromX) {
          for (const size_t max : {size_t{1}, size_t{2}, size_t{100}}) {
            SCOPED_TRACE(testing::Message() << length << " " << fromX << " " << max);
            EXPECT_EQ(CollectAll(collect, prefix, fromX, top, c.y, directory, c.shift, 0, max),
                      Matches(prefix, fromX, top, c.y, c.shift, 0));
          }
        }
      }
    }
  }
}

// Positions a multiple of 2^16 from a shifted x agree with it in their low 16 bits: none may be
// taken for it. A dense x against a y that holds, beside a few true matches, a copy of every
// shifted x 2^16 above it (reached past the last true match) and one below it (reached where y
// is so sparse that its directory's stretches span more than 2^16), and an x whose blocks span
// more than 2^16 with such a copy inside a block's range. Then one block of sixteen at each edge
// of the half word: y's first exactly 2^16 below the block's last, y's farthest compared exactly
// 2^16 above its first, and a block whose ends lie exactly 2^16 apart.
TEST(OffsetIntersectionTest, PositionsThatAgreeInTheirLowHalfOnlyAreNotMatches) {
  constexpr int32_t kApart = 1 << 16;
  constexpr int64_t kShift = 1;
  std::mt19937 random(3);
  const std::vector<int32_t> x = RandomPositions(&random, 200, 200000, 3);
  const auto copies = [&](std::initializer_list<int32_t> offsets, size_t every) {
    std::vector<int32_t> y;
    for (size_t i = 0; i < x.size(); i += every) {
      for (const int32_t offset : offsets) y.push_back(static_cast<int32_t>(x[i] + kShift + offset));
    }
    std::sort(y.begin(), y.end());
    y.erase(std::unique(y.begin(), y.end()), y.end());
    return y;
  };
  std::vector<int32_t> wide;
  for (int32_t i = 0; i < 100; ++i) wide.push_back(i * 5000);
  std::vector<int32_t> block;
  for (int32_t i = 0; i < 16; ++i) block.push_back(100000 + i);
  std::vector<int32_t> spanning(block.begin(), block.end() - 1);
  spanning.push_back(100000 + kApart);
  const struct {
    const char* what;
    const std::vector<int32_t>& x;
    std::vector<int32_t> y;
  } cases[] = {
      {"copies above and below", x, copies({-kApart, 0, kApart}, 7)},
      {"only copies", x, copies({-kApart, kApart}, 1)},
      {"a copy below a sparse y", x, {x[5] + 1 - kApart, x[9] + 1, x[150] + 1 + kApart}},
      {"wide blocks", wide, {5000 + 1 + kApart, 250000 + 1 - kApart, 400000 + 1}},
      {"first a half word below the last", block, {100015 + 1 - kApart, 2000000}},
      {"farthest a half word above the first",
       block,
       {100002, 100004, 100006, 100008, 100010, 100012, 100014, 100000 + 1 + kApart}},
      {"ends a half word apart", spanning, {100000 + 1 + kApart, 2000000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CBuiltDirectory built(c.y);
    const int64_t top = int64_t{c.x.back()} + 1;
    for (const size_t max : {size_t{1}, size_t{100000}}) {
      EXPECT_EQ(CollectAll(&CollectOffsetMatches, c.x, 0, top, c.y, built.Get(), kShift, 0, max),
                Matches(c.x, 0, top, c.y, kShift, 0));
    }
  }
}

// The bits of positions: bit p of word p / 64.
std::vector<uint64_t> BitsOf(const std::vector<int32_t>& positions, size_t words) {
  std::vector<uint64_t> bits(words);
  for (const int32_t p : positions) {
    if (p >= 0 && static_cast<size_t>(p) / 64 < words) bits[static_cast<size_t>(p) / 64] |= uint64_t{1} << (p % 64);
  }
  return bits;
}

// Both forms against the definition (a position outside the bits is not held), from every start,
// a few at a time and all at once: every length of x up to three blocks of eight, equal
// neighbours, a negative shift that puts the first positions before the bits, and bits that end
// inside x's range.
TEST(OffsetIntersectionTest, CollectsEveryPositionWhoseShiftedBitIsSet) {
  using CollectBits = const int32_t* (*)(const int32_t*, const int32_t*, int64_t, std::span<const uint64_t>, int64_t,
                                         int64_t, size_t, std::vector<int32_t>*);
  std::mt19937 random(9);
  const std::vector<int32_t> held = RandomPositions(&random, 400, 0, 3);
  const struct {
    const char* what;
    std::vector<int32_t> x;
    size_t words;
    int64_t shift;
  } cases[] = {
      {"inside", RandomPositions(&random, 30, 2, 9), 20, 1},
      {"repeats", RandomPositions(&random, 30, 0, 2), 20, 2},
      {"before the bits", RandomPositions(&random, 30, 0, 9), 20, -3},
      {"past the bits", RandomPositions(&random, 30, 0, 40), 8, 1},
      {"no bits", RandomPositions(&random, 20, 0, 9), 0, 1},
  };
  for (const CollectBits collect : {&CollectBitMatches, &CollectBitMatchesScalar}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::vector<uint64_t> bits = BitsOf(held, c.words);
      std::vector<int32_t> inBits;
      for (const int32_t p : held) {
        if (static_cast<size_t>(p) / 64 < c.words) inBits.push_back(p);
      }
      for (size_t length = 0; length <= c.x.size(); ++length) {
        const std::vector<int32_t> x(c.x.begin(), c.x.begin() + static_cast<std::ptrdiff_t>(length));
        const int64_t top = x.empty() ? 0 : int64_t{x.back()} + 1;
        for (size_t fromX = 0; fromX <= length; fromX += 3) {
          for (const size_t max : {size_t{1}, size_t{3}, size_t{100}}) {
            SCOPED_TRACE(testing::Message() << length << " " << fromX << " " << max);
            std::vector<int32_t> found;
            const int32_t* at = x.data() + fromX;
            for (;;) {
              const size_t before = found.size();
              at = collect(at, x.data() + x.size(), top, bits, c.shift, 1, max, &found);
              ASSERT_LE(found.size() - before, max);
              if (found.size() - before < max) break;
            }
            EXPECT_TRUE(at == x.data() + x.size());
            EXPECT_EQ(found, Matches(x, fromX, top, inBits, c.shift, 1));
          }
        }
      }
    }
  }
}

}  // namespace
