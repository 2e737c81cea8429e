#include "storage/fulltext/position_seeker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "storage/fulltext/posting_list_view.h"

namespace {

constexpr int32_t kNone = 1 << 30;

std::vector<int32_t> RandomPositions(std::mt19937* random, int count, int32_t maxGap) {
  std::uniform_int_distribution<int32_t> gap(0, maxGap);
  std::vector<int32_t> positions;
  for (int32_t at = 0; static_cast<int>(positions.size()) < count;) positions.push_back(at += gap(*random));
  return positions;
}

// The arrays with their directories, as views keep them.
class CArrays {
 public:
  explicit CArrays(const std::vector<std::vector<int32_t>>& arrays) : m_firsts(arrays.size()) {
    for (size_t i = 0; i < arrays.size(); ++i) {
      const int32_t shift = BuildPositionDirectory(arrays[i], &m_firsts[i]);
      m_arrays.push_back({arrays[i], {m_firsts[i], shift}});
    }
  }
  const std::vector<CPositionArray>& Get() const { return m_arrays; }

 private:
  std::vector<std::vector<int32_t>> m_firsts;
  std::vector<CPositionArray> m_arrays;
};

// The smallest position at or after target in any array, from the definition.
int32_t FirstAtOrAfter(const std::vector<std::vector<int32_t>>& arrays, int32_t target) {
  int32_t best = kNone;
  for (const auto& array : arrays) {
    const auto found = std::lower_bound(array.begin(), array.end(), target);
    if (found != array.end()) best = std::min(best, *found);
  }
  return best;
}

// Targets that mostly ascend, with jumps back short and long, over one array (positions repeating
// where a gap is 0), several, and none.
TEST(PositionSeekerTest, SeekGivesTheFirstPositionAtOrAfterTheTargetInAnyArray) {
  std::mt19937 random(11);
  const std::vector<std::vector<std::vector<int32_t>>> cases{
      {RandomPositions(&random, 500, 3)},
      {RandomPositions(&random, 300, 40), RandomPositions(&random, 20, 900), {}},
      {},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    CPositionSeeker seeker;
    const CArrays arrays(cases[c]);
    seeker.Reset(arrays.Get());
    std::uniform_int_distribution<int32_t> step(-30, 60);
    for (int32_t target = -5; target < 20000; target += step(random)) {
      // Now and then a jump back over many positions, the first's included.
      if (random() % 64 == 0) target -= target < 600 ? target + 5 : 500;
      ASSERT_EQ(seeker.Seek(target, kNone), FirstAtOrAfter(cases[c], target)) << target;
      ASSERT_EQ(seeker.Holds(target), FirstAtOrAfter(cases[c], target) == target) << target;
    }
  }
}

// The bits of one array's positions, as a dense list's view keeps them.
std::vector<uint64_t> BitmapOf(const std::vector<int32_t>& positions) {
  std::vector<uint64_t> bitmap(static_cast<size_t>(positions.back()) / 64 + 1);
  for (int32_t p : positions) bitmap[static_cast<size_t>(p) / 64] |= uint64_t{1} << (p % 64);
  return bitmap;
}

// With a bitmap, over dense stretches, gaps of many words and targets past its last word.
TEST(PositionSeekerTest, SeekThroughABitmapGivesWhatTheArrayGives) {
  std::mt19937 random(13);
  std::vector<int32_t> positions = RandomPositions(&random, 300, 4);
  for (const int32_t p : RandomPositions(&random, 40, 700)) positions.push_back(positions.back() + 1 + p % 900);
  const std::vector<uint64_t> bitmap = BitmapOf(positions);
  const std::vector<std::vector<int32_t>> arrays{positions};
  CPositionSeeker seeker;
  const CArrays indexed(arrays);
  seeker.Reset(indexed.Get(), bitmap);
  std::uniform_int_distribution<int32_t> step(-20, 90);
  for (int32_t target = -5; target < positions.back() + 200; target += step(random)) {
    ASSERT_EQ(seeker.Seek(target, kNone), FirstAtOrAfter(arrays, target)) << target;
    ASSERT_EQ(seeker.Holds(target), std::binary_search(positions.begin(), positions.end(), target)) << target;
  }
}

// The batch check keeps exactly the starts whose position at the offset is held and below the
// limit, in order: through the directory (targets before the first position, inside stretches,
// in a cluster denser than a stretch, past the end), through a bitmap, and over several arrays.
TEST(PositionSeekerTest, KeepHeldKeepsTheStartsWhosePositionIsHeldBelowTheLimit) {
  std::mt19937 random(14);
  const std::vector<int32_t> sparse = RandomPositions(&random, 700, 9);
  const std::vector<int32_t> dense = RandomPositions(&random, 900, 2);
  std::vector<int32_t> clustered = RandomPositions(&random, 200, 40);
  for (const int32_t p : RandomPositions(&random, 300, 1)) clustered.push_back(clustered.back() + 1 + p);
  const struct {
    const char* what;
    std::vector<std::vector<int32_t>> arrays;
    bool bitmap;
  } cases[] = {
      {"directory", {sparse}, false},
      {"a few", {{4, 9, 9, 30}}, false},
      {"a cluster", {clustered}, false},
      {"bitmap", {dense}, true},
      {"several arrays", {sparse, RandomPositions(&random, 50, 90)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint64_t> bitmap = c.bitmap ? BitmapOf(c.arrays[0]) : std::vector<uint64_t>();
    const CArrays arrays(c.arrays);
    const int32_t last = c.arrays[0].back();
    for (const int32_t offset : {0, 3}) {
      for (const int32_t limit : {last + 10, last / 2}) {
        SCOPED_TRACE(testing::Message() << offset << " " << limit);
        CPositionSeeker seeker;
        seeker.Reset(arrays.Get(), bitmap);
        std::vector<int32_t> starts;
        std::uniform_int_distribution<int32_t> step(0, 12);
        for (int32_t start = -8; start < last + 40; start += step(random)) starts.push_back(start);
        std::vector<int32_t> expected;
        for (const int32_t start : starts) {
          const int32_t position = start + offset;
          if (position < limit && FirstAtOrAfter(c.arrays, position) == position) expected.push_back(start);
        }
        const size_t kept = seeker.KeepHeld(starts.data(), starts.size(), offset, limit);
        starts.resize(kept);
        EXPECT_EQ(starts, expected);
      }
    }
  }
}

// Every start that both lists hold at their offsets, collected in batches of several sizes, for
// lists of like length (blocks) and far apart (probes), and with variant forms (several arrays,
// their pairs searched a stretch at a time).
TEST(PositionSeekerTest, CollectCommonStartsFindsEveryCommonStartInOrder) {
  std::mt19937 random(12);
  const struct {
    const char* what;
    std::vector<std::vector<int32_t>> a;
    std::vector<std::vector<int32_t>> b;
    int32_t offsetA;
    int32_t offsetB;
    int64_t from;
  } cases[] = {
      {"like lengths", {RandomPositions(&random, 3000, 6)}, {RandomPositions(&random, 3000, 6)}, 0, 1, -3},
      {"b before a", {RandomPositions(&random, 2000, 5)}, {RandomPositions(&random, 2500, 4)}, 3, 1, -3},
      {"far apart", {RandomPositions(&random, 40, 300)}, {RandomPositions(&random, 5000, 3)}, 1, 0, -3},
      {"variant forms",
       {RandomPositions(&random, 800, 9), RandomPositions(&random, 700, 11)},
       {RandomPositions(&random, 1500, 5)},
       0,
       2,
       -3},
      {"variant forms from midway",
       {RandomPositions(&random, 800, 9), RandomPositions(&random, 700, 11)},
       {RandomPositions(&random, 1500, 5), RandomPositions(&random, 90, 70)},
       2,
       0,
       3000},
      {"one list empty", {{}}, {RandomPositions(&random, 100, 3)}, 0, 1, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<int64_t> startsA;
    for (const auto& array : c.a) {
      for (int32_t p : array) startsA.insert(int64_t{p} - c.offsetA);
    }
    std::vector<int64_t> expected;
    for (const auto& array : c.b) {
      for (int32_t p : array) {
        const int64_t start = int64_t{p} - c.offsetB;
        if (start >= c.from && startsA.count(start)) expected.push_back(start);
      }
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

    for (const size_t batch : {size_t{1}, size_t{7}, size_t{1000}}) {
      SCOPED_TRACE(batch);
      CPositionSeeker a;
      CPositionSeeker b;
      const CArrays arraysA(c.a);
      const CArrays arraysB(c.b);
      a.Reset(arraysA.Get());
      b.Reset(arraysB.Get());
      std::vector<int32_t> starts;
      std::vector<int64_t> found;
      for (int64_t from = c.from; from < kNone;) {
        starts.clear();
        const int64_t next =
            CPositionSeeker::CollectCommonStarts(&a, c.offsetA, &b, c.offsetB, from, kNone, batch, &starts);
        ASSERT_LE(starts.size(), batch);
        ASSERT_TRUE(next == kNone || !starts.empty()) << next;
        for (const int32_t start : starts) {
          ASSERT_GE(start, from);
          ASSERT_LT(start, next);
          found.push_back(start);
        }
        from = next;
      }
      EXPECT_EQ(found, expected);
    }
  }
}

}  // namespace
