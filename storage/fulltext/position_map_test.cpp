#include "storage/fulltext/position_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

CPositionMap MapOf(std::initializer_list<CPositionMap::Pair> pairs) {
  CPositionMap map;
  for (const CPositionMap::Pair& pair : pairs) map.AddPair(pair.outputOffset, pair.sourceOffset);
  return map;
}

// Maps every unit on its own through the last pair at or before it, found from the start,
// and joins neighbouring units of one pair into one piece.
CHitList NaiveMapHits(const std::vector<CPositionMap::Pair>& pairs, const CHitList& hits) {
  CHitList out;
  for (const CHit& hit : hits) {
    int lastPair = -2;
    for (int32_t unit = hit.pos; unit < hit.pos + std::max(hit.len, 1); ++unit) {
      int pair = -1;
      for (int j = 0; j < static_cast<int>(pairs.size()); ++j) {
        if (pairs[j].outputOffset <= unit) pair = j;
      }
      const int32_t mapped = pair < 0 ? unit : unit + pairs[pair].sourceOffset - pairs[pair].outputOffset;
      if (pair == lastPair) {
        ++out.back().len;
      } else {
        out.push_back({hit.id, mapped, hit.len > 0 ? 1 : hit.len});
      }
      lastPair = pair;
    }
  }
  return out;
}

TEST(PositionMapTest, HitsBeforeTheFirstPairOrWithNoMapStayAsTheyAre) {
  EXPECT_EQ(CPositionMap().MapHits({{1, 3, 4}, {2, 9, 0}}), (CHitList{{1, 3, 4}, {2, 9, 0}}));
  EXPECT_EQ(MapOf({{10, 100}}).MapHits({{1, 3, 4}}), (CHitList{{1, 3, 4}}));
}

TEST(PositionMapTest, HitsMoveWithTheirPairAndSplitAtPairBorders) {
  // Output 0-4 came from source 20, 5-7 from 40, 8 on from 60.
  const CPositionMap map = MapOf({{0, 20}, {5, 40}, {8, 60}});
  const struct {
    const char* what;
    CHit hit;
    CHitList expected;
  } cases[] = {
      {"inside one stretch", {1, 1, 2}, {{1, 21, 2}}},
      {"ending exactly at the next border", {1, 3, 2}, {{1, 23, 2}}},
      {"starting at a border", {1, 5, 3}, {{1, 40, 3}}},
      {"across one border", {1, 4, 2}, {{1, 24, 1}, {1, 40, 1}}},
      {"over three stretches", {7, 2, 9}, {{7, 22, 3}, {7, 40, 3}, {7, 60, 3}}},
      {"past the last pair", {1, 100, 5}, {{1, 152, 5}}},
      {"empty", {1, 6, 0}, {{1, 41, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(map.MapHits({c.hit}), c.expected);
  }
}

// The part of a hit before the first pair is not moved by it; the rest is.
TEST(PositionMapTest, AHitThatStartsBeforeTheFirstPairIsSplitAtIt) {
  EXPECT_EQ(MapOf({{4, 50}}).MapHits({{3, 2, 4}}), (CHitList{{3, 2, 2}, {3, 50, 2}}));
}

TEST(PositionMapTest, TheHintFollowsTheHitsAndMayStartAnywhere) {
  const CPositionMap map = MapOf({{0, 20}, {5, 40}, {8, 60}});
  int hint = 0;
  EXPECT_EQ(map.MapHit(1, 6, 1, &hint), (CHit{1, 41, 1}));
  EXPECT_EQ(hint, 1);
  hint = 2;  // ahead of the hit
  EXPECT_EQ(map.MapHit(1, 1, 1, &hint), (CHit{1, 21, 1}));
  EXPECT_EQ(hint, 0);
  hint = -7;
  EXPECT_EQ(map.MapHit(1, 9, 1, &hint), (CHit{1, 61, 1}));
  EXPECT_EQ(hint, 2);
}

// Hits out of order (the hint then lies ahead of them) map as if each were alone.
TEST(PositionMapTest, HitsOutOfOrderAreStillMappedRight) {
  const CPositionMap map = MapOf({{0, 20}, {5, 40}, {8, 60}});
  EXPECT_EQ(map.MapHits({{1, 9, 1}, {2, 1, 5}}), (CHitList{{1, 61, 1}, {2, 21, 4}, {2, 40, 1}}));
}

// A map from damaged stored data may run backwards or lie at the ends of the 32-bit range:
// every hit still ends, its pieces add up to its length, and no offset wraps.
TEST(PositionMapTest, DisorderedAndExtremeMapsStillEndInWholePieces) {
  const CPositionMap map = MapOf({{30, 0}, {10, INT32_MAX}, {20, INT32_MIN}, {10, 5}, {INT32_MAX, 1}});
  for (const CHit& hit : {CHit{1, 0, 40}, CHit{2, 15, 100}, CHit{3, INT32_MIN, INT32_MAX}, CHit{4, 25, INT32_MAX}}) {
    SCOPED_TRACE(hit.id);
    int64_t total = 0;
    for (const CHit& piece : map.MapHits({hit})) {
      EXPECT_GT(piece.len, 0);
      total += piece.len;
    }
    EXPECT_EQ(total, hit.len);
  }
}

TEST(PositionMapTest, AppendShiftedMovesOutputOffsetsOnly) {
  CPositionMap map = MapOf({{0, 7}});
  map.AppendShifted(12, MapOf({{0, 100}, {3, 200}}));
  map.AppendShifted(INT32_MAX, MapOf({{5, 1}}));
  EXPECT_EQ(map.GetPairs(), (std::vector<CPositionMap::Pair>{{0, 7}, {12, 100}, {15, 200}, {INT32_MAX, 1}}));
  map.AppendShifted(1, map);
  EXPECT_EQ(map.GetPairs().size(), 8u);
  EXPECT_EQ(map.GetPairs()[5], (CPositionMap::Pair{13, 100}));
}

TEST(PositionMapTest, MatchesTheNaiveMappingOnSeededRandomMapsAndHits) {
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    std::vector<CPositionMap::Pair> pairs;
    CPositionMap map;
    int32_t output = static_cast<int32_t>(random() % 4);
    for (int n = static_cast<int>(random() % 8); n > 0; --n) {
      const int32_t source = static_cast<int32_t>(random() % 500);
      pairs.push_back({output, source});
      map.AddPair(output, source);
      output += static_cast<int32_t>(random() % 6);  // repeated offsets too
    }
    CHitList hits;
    int32_t pos = 0;
    for (int n = static_cast<int>(random() % 6); n > 0; --n) {
      pos += static_cast<int32_t>(random() % 5);
      hits.push_back({n, pos, static_cast<int32_t>(random() % 12)});
    }
    ASSERT_EQ(map.MapHits(hits), NaiveMapHits(pairs, hits)) << "round " << round;
  }
}

}  // namespace
