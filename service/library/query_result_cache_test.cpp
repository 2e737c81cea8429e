#include "service/library/query_result_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

CString Key(int i) { return FormatText(u"[METADATA:]k%d", i); }

CIntArray Ids(std::vector<int32_t> values) { return CIntArray(values); }

std::vector<int32_t> Values(const CIntArray& ids) { return {ids.begin(), ids.end()}; }

// Fills every slot: slot i holds Key(i) with the ids {i}.
void Fill(CQueryResultCache& cache) {
  for (int i = 0; i < CQueryResultCache::kSlotCount; ++i) cache.Add(Key(i), Ids({i}), i);
}

TEST(QueryResultCacheTest, AddsTakeEmptySlotsInOrderThenTheFewestHitsLowestFirst) {
  CQueryResultCache cache;
  cache.Add(Key(0), Ids({1}), 0);
  cache.Add(Key(1), Ids({2}), 0);
  EXPECT_EQ(cache.KeyAt(0), Key(0));
  EXPECT_EQ(cache.KeyAt(1), Key(1));
  EXPECT_EQ(cache.KeyAt(2), CString());

  cache.Clear();
  Fill(cache);
  CIntArray found;
  for (int i = 0; i < CQueryResultCache::kSlotCount; ++i) {
    if (i != 3 && i != 7) {
      ASSERT_EQ(cache.Lookup(Key(i), found), 1);
    }
  }
  cache.Add(u"new", Ids({}), 0);  // slots 3 and 7 share the fewest hits
  EXPECT_EQ(cache.KeyAt(3), CString(u"new"));
  EXPECT_EQ(cache.KeyAt(7), Key(7));
  EXPECT_EQ(cache.Lookup(Key(3), found), 0);
  ASSERT_EQ(cache.Lookup(u"new", found), 1);  // now 11, as the others but slot 7
  cache.Add(u"newer", Ids({}), 0);
  EXPECT_EQ(cache.KeyAt(7), CString(u"newer"));

  // Every slot equal: the first one goes.
  cache.Clear();
  Fill(cache);
  cache.Add(u"over", Ids({}), 0);
  EXPECT_EQ(cache.KeyAt(0), CString(u"over"));
  EXPECT_EQ(cache.KeyAt(CQueryResultCache::kSlotCount), CString());
  EXPECT_EQ(cache.KeyAt(-1), CString());
}

TEST(QueryResultCacheTest, LookupIsExactAndCountsHits) {
  CQueryResultCache cache;
  cache.Add(u"[METADATA:]Title", Ids({5, 3, 9}), 42);

  CIntArray ids = Ids({7});
  EXPECT_EQ(cache.Lookup(u"[METADATA:]title", ids), 0);  // letter case matters
  EXPECT_EQ(cache.Lookup(u"[METADATA:]Title ", ids), 0);
  EXPECT_EQ(Values(ids), std::vector<int32_t>{7});  // a miss leaves the list alone
  EXPECT_EQ(cache.GetElapsed(u"[METADATA:]title"), 0);
  EXPECT_EQ(cache.HitsAt(0), CQueryResultCache::kInitialHits);

  for (int i = 0; i < 5; ++i) ASSERT_EQ(cache.Lookup(u"[METADATA:]Title", ids), 1);
  EXPECT_EQ(Values(ids), (std::vector<int32_t>{5, 3, 9}));
  EXPECT_EQ(cache.HitsAt(0), 15);
  EXPECT_EQ(cache.GetElapsed(u"[METADATA:]Title"), 42);
  EXPECT_EQ(cache.HitsAt(0), 15);  // reading the time is not a hit

  // An empty key is a key like any other, and never matches an empty slot.
  EXPECT_EQ(cache.Lookup(u"", ids), 0);
  EXPECT_EQ(cache.HitsAt(1), 0);
  cache.Add(u"", Ids({}), 0);
  EXPECT_EQ(cache.Lookup(u"", ids), 1);
  EXPECT_TRUE(ids.IsEmpty());

  // A key added twice: the lower slot answers.
  cache.Add(u"[METADATA:]Title", Ids({1}), 0);
  EXPECT_EQ(cache.Lookup(u"[METADATA:]Title", ids), 1);
  EXPECT_EQ(Values(ids), (std::vector<int32_t>{5, 3, 9}));
}

TEST(QueryResultCacheTest, CountsAreHalvedRoundingUpEachTimeTheCounterReachesItsLimit) {
  CQueryResultCache cache(3);
  CIntArray ids;
  cache.Add(u"a", Ids({}), 0);
  for (int i = 0; i < 5; ++i) cache.Lookup(u"a", ids);
  cache.Add(u"b", Ids({}), 0);
  cache.Add(u"c", Ids({}), 0);
  EXPECT_EQ(cache.HitsAt(0), 15);
  cache.Add(u"d", Ids({}), 0);  // the counter holds 3: halve first
  EXPECT_EQ(cache.HitsAt(0), 8);
  EXPECT_EQ(cache.HitsAt(1), 5);
  EXPECT_EQ(cache.HitsAt(2), 5);
  EXPECT_EQ(cache.HitsAt(3), 10);
  EXPECT_EQ(cache.HitsAt(4), 0);  // empty slots stay empty

  // The counter started again from 0 and survives Clear.
  cache.Add(u"e", Ids({}), 0);
  cache.Add(u"f", Ids({}), 0);
  cache.Clear();
  cache.Add(u"g", Ids({}), 0);
  EXPECT_EQ(cache.HitsAt(0), 10);
  cache.Add(u"h", Ids({}), 0);
  EXPECT_EQ(cache.HitsAt(0), 5);
  EXPECT_EQ(cache.HitsAt(1), 10);
}

TEST(QueryResultCacheTest, ClearAndResetEmptyEverySlotAndTheList) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "Reset" : "Clear");
    CQueryResultCache cache;
    Fill(cache);
    cache.SetList(Ids({4, 2}));
    EXPECT_EQ(reset ? cache.Reset() : cache.Clear(), 1);
    CIntArray ids;
    for (int i = 0; i < CQueryResultCache::kSlotCount; ++i) {
      EXPECT_EQ(cache.Lookup(Key(i), ids), 0) << i;
      EXPECT_EQ(cache.KeyAt(i), CString()) << i;
    }
    cache.GetList(ids);
    EXPECT_TRUE(ids.IsEmpty());
    cache.Add(Key(1), Ids({1}), 0);
    EXPECT_EQ(cache.KeyAt(0), Key(1));
  }
}

TEST(QueryResultCacheTest, TheListIsACopyBothWays) {
  CQueryResultCache cache;
  CIntArray list = Ids({3, 1});
  cache.SetList(list);
  list.Add(9);
  CIntArray out = Ids({8});
  cache.GetList(out);
  EXPECT_EQ(Values(out), (std::vector<int32_t>{3, 1}));
}

TEST(QueryResultCacheTest, KeysOfDifferentKindsOrColumnsNeverMeet) {
  const CString expr = u"論語+學而";
  EXPECT_EQ(MakeCacheKey(CachedListKind::kChapters, u"index", expr), CString(u"[CHAPTERS:index]論語+學而"));
  EXPECT_EQ(MakeCacheKey(CachedListKind::kHits, u"index_np", expr), CString(u"[HITS:index_np]論語+學而"));
  EXPECT_EQ(MakeCacheKey(CachedListKind::kMetadata, u"", u"k"), CString(u"[METADATA:]k"));

  // A chapter list stored under one expression is not found as a hit list, nor under another column.
  CQueryResultCache cache;
  cache.Add(MakeCacheKey(CachedListKind::kChapters, u"index", expr), Ids({40000001, 40000002}), 0);
  CIntArray ids;
  EXPECT_EQ(cache.Lookup(MakeCacheKey(CachedListKind::kHits, u"index", expr), ids), 0);
  EXPECT_EQ(cache.Lookup(MakeCacheKey(CachedListKind::kChapters, u"index_np", expr), ids), 0);
  EXPECT_EQ(cache.Lookup(MakeCacheKey(CachedListKind::kMetadata, u"", expr), ids), 0);
  EXPECT_EQ(cache.Lookup(MakeCacheKey(CachedListKind::kChapters, u"index", expr), ids), 1);
}

TEST(QueryResultCacheTest, OneProcessCacheUntilReleased) {
  CQueryResultCache::ReleaseInstance();
  CQueryResultCache* cache = CQueryResultCache::GetInstance();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(CQueryResultCache::GetInstance(), cache);
  cache->Add(u"k", Ids({1}), 0);
  EXPECT_TRUE(CQueryResultCache::ReleaseInstance());
  CIntArray ids;
  EXPECT_EQ(CQueryResultCache::GetInstance()->Lookup(u"k", ids), 0);
  CQueryResultCache::ReleaseInstance();
}

// Threads add, look up and clear at once; every list found must be whole and belong to its key.
TEST(QueryResultCacheConcurrencyTest, ListsStayWholeUnderManyThreads) {
  CQueryResultCache cache(50);  // halving happens during the run too
  constexpr int kThreads = 6;
  constexpr int kRounds = 400;
  constexpr int kKeys = 200;  // more than the slots, so entries are evicted
  std::atomic<int> torn{0};
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CIntArray ids;
      for (int round = 0; round < kRounds; ++round) {
        const int k = (round * 7 + t * 31) % kKeys;
        bool hit = cache.Lookup(Key(k), ids);
        if (!hit) {
          cache.Add(Key(k), CIntArray(std::vector<int32_t>(k % 5 + 1, k)), k);
          hit = cache.Lookup(Key(k), ids);  // another thread's Clear may come between
        }
        if (hit) {
          ++found;
          if (ids.GetCount() != k % 5 + 1) ++torn;
          for (const int32_t id : ids) {
            if (id != k) ++torn;
          }
        }
        const int32_t elapsed = cache.GetElapsed(Key(k));
        if (elapsed != 0 && elapsed != k) ++torn;
        if (round % 97 == t) cache.Clear();
        cache.SetList(Ids({t, t}));
        cache.GetList(ids);
        if (!ids.IsEmpty() && (ids.GetCount() != 2 || ids[0] != ids[1])) ++torn;  // another Clear may come first
        cache.KeyAt(round % CQueryResultCache::kSlotCount);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(found.load(), 0);
}

}  // namespace
