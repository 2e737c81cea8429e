/*
 * Checks CBlockList by making the same edits to it and to a plain vector, whose content is the
 * expected answer. The random tests compare one value at a random index as they go and the whole
 * sequence at the end, so that a wrong block offset shows close to the edit that caused it. The
 * search is compared with std::lower_bound over sorted values.
 */
#include "storage/tables/block_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

// Random inserts and erases over many blocks (splits, emptied blocks, appends to a full last
// block), checked against a plain vector.
TEST(CBlockList, AgreesWithAVectorUnderRandomEdits) {
  std::mt19937 random(7);
  CBlockList<int32_t> list;
  std::vector<int32_t> model;
  for (int32_t step = 0; step < 30000; ++step) {
    // A third of the steps erase, so the list grows to about 10000 values, in blocks of at most
    // 2048 (8192 / 4).
    if (!model.empty() && random() % 3 == 0) {
      const auto at = static_cast<int32_t>(random() % model.size());
      list.Erase(at);
      model.erase(model.begin() + at);
    } else {
      // Half appends (the usual case), half anywhere.
      const auto at = static_cast<int32_t>(random() % 2 ? model.size() : random() % (model.size() + 1));
      list.Insert(at, step);
      model.insert(model.begin() + at, step);
    }
    ASSERT_EQ(list.GetCount(), static_cast<int32_t>(model.size()));
    if (!model.empty()) {
      const auto probe = static_cast<int32_t>(random() % model.size());
      ASSERT_EQ(list.At(probe), model[static_cast<size_t>(probe)]) << "step " << step;
    }
  }
  EXPECT_EQ(list.ToVector(), model);
  list.Assign(model);
  EXPECT_EQ(list.ToVector(), model);
}

// Values large enough that blocks hold 64: inserts and erases near the front then shift the
// offsets of hundreds of blocks, which must stay exact.
TEST(CBlockList, OffsetsStayExactAcrossHundredsOfBlocks) {
  // 32 values of 4 bytes make 128, and 8192 / 128 gives blocks of 64.
  struct Wide {
    int32_t value;
    std::array<int32_t, 31> padding;
  };
  std::mt19937 random(11);
  CBlockList<Wide> list;
  std::vector<int32_t> model;
  for (int32_t step = 0; step < 20000; ++step) {
    if (!model.empty() && random() % 4 == 0) {
      const auto at = static_cast<int32_t>(random() % std::min<size_t>(model.size(), 200));
      list.Erase(at);
      model.erase(model.begin() + at);
    } else {
      const auto at =
          static_cast<int32_t>(step % 2 ? model.size() : random() % (std::min<size_t>(model.size(), 200) + 1));
      list.Insert(at, Wide{step, {}});
      model.insert(model.begin() + at, step);
    }
    if (model.empty()) continue;
    const auto probe = static_cast<int32_t>(random() % model.size());
    ASSERT_EQ(list.At(probe).value, model[static_cast<size_t>(probe)]) << "step " << step;
  }
  std::vector<int32_t> values;
  list.ForEach([&values](const Wide& wide) { values.push_back(wide.value); });
  EXPECT_EQ(values, model);
}

TEST(CBlockList, PartitionPointFindsTheFirstValueNotBelow) {
  std::vector<int32_t> sorted;
  for (int32_t i = 0; i < 10000; ++i) sorted.push_back(i / 3);
  CBlockList<int32_t> list;
  list.Assign(sorted);
  // The value 1365 fills indexes 4095 to 4097, across the block edge at 4096: its point is the
  // last value of one block, while that of 1366, index 4098, lies in the next.
  for (int32_t key : {-1, 0, 1, 700, 1365, 1366, 3332, 3333, 5000}) {
    SCOPED_TRACE(key);
    const auto expected = std::lower_bound(sorted.begin(), sorted.end(), key) - sorted.begin();
    EXPECT_EQ(list.PartitionPoint([key](int32_t v) { return v < key; }), expected);
  }
  // With no block the search returns 0 before it calls the predicate.
  EXPECT_EQ(CBlockList<int32_t>().PartitionPoint([](int32_t) { return true; }), 0);
}

}  // namespace
