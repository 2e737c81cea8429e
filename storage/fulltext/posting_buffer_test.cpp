// The postings buffer: block chains with varints across block ends, the delta chain continued
// from the store, and what it hands to the store.
#include "storage/fulltext/posting_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <vector>

#include "storage/fulltext/posting_store_fixture_for_tests.h"

namespace {

using orvi::test::EncodePositions;

class PostingBufferTest : public orvi::test::WithContainerPostingStore {};

TEST_F(PostingBufferTest, ChainsOfManyBlocksHoldTheDeltasOfEveryTermKind) {
  // Deltas of 1 to 3 bytes, so that varints straddle block ends; terms at both ends of the
  // direct table (a BMP character, tag marks) and beyond them (a character beyond the BMP, a mark
  // of a later name) through the hash.
  std::map<int32_t, std::vector<int32_t>> positions;
  CPostingBuffer buffer(m_postings.get());
  int32_t position = 0;
  for (int i = 0; i < 3000; ++i) {
    position += 1 + (i * 7919) % 20000;
    constexpr int32_t kLastMark = -CPostingBuffer::kDirectMarks;
    for (int32_t term : {0x4E00, -3, 0x20000, 0xFFFF, kLastMark, kLastMark - 1}) {
      if ((i + term) % 3 == 0 && term != 0x4E00) continue;
      ASSERT_TRUE(buffer.Add(term, position));
      positions[term].push_back(position);
    }
  }
  EXPECT_GT(buffer.TermBytes(0x4E00).size(), 20u * CPostingBuffer::kBlockDataBytes);
  for (const auto& [term, list] : positions) EXPECT_EQ(buffer.TermBytes(term), EncodePositions(list)) << term;
  EXPECT_EQ(buffer.TermBytes(0x4E01), std::vector<uint8_t>{});

  ASSERT_EQ(buffer.WriteTo(m_postings.get()), 1);
  for (const auto& [term, list] : positions) {
    EXPECT_EQ(ListBytes(term), EncodePositions(list)) << term;
    EXPECT_EQ(m_postings->GetEntryValue(term), list.back());
  }
}

// A run posts as its terms one by one: zeros left out, terms new and old, through the direct
// table and the hash, more new terms than the records first had room for.
TEST_F(PostingBufferTest, ARunPostsEachTermButZeroAtItsOwnPosition) {
  std::vector<int32_t> terms;
  for (int32_t i = 0; i < 3000; ++i) terms.push_back(i % 7 == 0 ? 0 : (i % 5 == 0 ? 0x20000 + i % 40 : 0x4E00 + i));
  for (int32_t i = 0; i < 50; ++i) terms.push_back(i % 2 ? -1 : 0x4E01);
  CPostingBuffer run(m_postings.get());
  CPostingBuffer single(m_postings.get());
  for (const int32_t first : {10, 20000}) {
    ASSERT_TRUE(run.AddRun(terms, first));
    for (size_t k = 0; k < terms.size(); ++k) {
      if (terms[k] != 0) {
        ASSERT_TRUE(single.Add(terms[k], first + static_cast<int32_t>(k)));
      }
    }
  }
  EXPECT_EQ(run.TermCount(), single.TermCount());
  for (const int32_t term : {0x4E01, 0x4E00 + 2999, 0x20000 + 5, -1}) {
    EXPECT_EQ(run.TermBytes(term), single.TermBytes(term)) << term;
  }
  EXPECT_EQ(run.TermBytes(0), std::vector<uint8_t>{});
  // A term met behind its last position fails the run; the terms around it are posted.
  EXPECT_FALSE(run.AddRun(std::vector<int32_t>{0x4E01, -1, 0x6000}, 100));
  EXPECT_EQ(run.TermBytes(0x6000), EncodePositions({102}));
  // A run up to the last position: a term new there, in a group with room, is posted as any other.
  EXPECT_TRUE(run.AddRun(std::vector<int32_t>{0x4E01, 0x4E07}, INT32_MAX - 1));
  EXPECT_EQ(run.TermBytes(0x4E07), EncodePositions({INT32_MAX}));
}

// More postings than a group holds: groups are encoded in the middle of a run and between
// runs, and each term's chain still holds its positions in order; a term met behind its last
// position is refused once its postings are encoded too.
TEST_F(PostingBufferTest, PostingsBeyondWhatAGroupHoldsKeepEachTermsOrder) {
  std::vector<int32_t> terms;
  for (int32_t i = 0; i < 1000; ++i) terms.push_back(i % 9 == 0 ? 0 : (i % 50 == 1 ? 0x20000 : 0x4E00 + i * i % 97));
  std::map<int32_t, std::vector<int32_t>> positions;
  CPostingBuffer buffer(m_postings.get());
  size_t added = 0;
  int32_t first = 1;
  for (; added < 3 * CPostingBuffer::kGroupPostings + 500; first += 1003) {
    ASSERT_TRUE(buffer.AddRun(terms, first));
    // What waits in the groups counts towards the memory held, before any chain has a block.
    ASSERT_GT(buffer.ChunkCount(), 0u);
    ASSERT_TRUE(buffer.Add(-2, first + 1001));
    for (size_t k = 0; k < terms.size(); ++k) {
      if (terms[k] != 0) positions[terms[k]].push_back(first + static_cast<int32_t>(k));
    }
    positions[-2].push_back(first + 1001);
    added += terms.size() + 1;
  }
  for (const auto& [term, list] : positions) ASSERT_EQ(buffer.TermBytes(term), EncodePositions(list)) << term;
  EXPECT_FALSE(buffer.Add(-2, first - 3));
  EXPECT_FALSE(buffer.AddRun(std::vector<int32_t>{0x20000}, first - 100));
  ASSERT_EQ(buffer.WriteTo(m_postings.get()), 1);
  for (const int32_t term : {-2, 0x20000, 0x4E00 + 1}) EXPECT_EQ(ListBytes(term), EncodePositions(positions[term]));
}

TEST_F(PostingBufferTest, ATermContinuesFromTheStoresLastPositionAndNeverGoesBack) {
  const std::vector<uint8_t> stored = EncodePositions({40, 100});
  ASSERT_EQ(m_postings->Add(7, 100, stored.data(), static_cast<int32_t>(stored.size())), 1);
  CPostingBuffer buffer(m_postings.get());
  EXPECT_FALSE(buffer.Add(7, 99));
  ASSERT_TRUE(buffer.Add(7, 150));
  ASSERT_TRUE(buffer.Add(7, 150));  // two marks of one tag at one position
  EXPECT_EQ(buffer.TermBytes(7), EncodePositions({150, 150}, 100));
  ASSERT_EQ(buffer.WriteTo(m_postings.get()), 1);
  EXPECT_EQ(ListBytes(7), EncodePositions({40, 100, 150, 150}));
}

}  // namespace
