#include "storage/fulltext/term_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "platform/byte_order.h"
#include "storage/fulltext/posting_store_fixture_for_tests.h"

namespace {

using orvi::test::EncodePositions;

using TermCursorTest = orvi::test::WithContainerPostingStore;

// Every position the cursor gives, each asked for after the one before, until it is exhausted.
std::vector<int32_t> AllPositions(CPositionSource* cursor) {
  std::vector<int32_t> positions;
  CReadState state;
  for (int32_t at = cursor->Next(&state, 0); at <= cursor->EndMarker(); at = cursor->Next(&state, at)) {
    positions.push_back(at);
  }
  return positions;
}

// The skip pairs of a list, from their definition: pair k at the first varint boundary at or
// past (k + 1) × 256 bytes, holding the position reached there.
std::vector<CSkipPair> ExpectedSkipTable(const std::vector<int32_t>& positions) {
  std::vector<CSkipPair> pairs;
  int32_t offset = 0;
  int32_t previous = 0;
  uint8_t varint[kMaxVarintBytes];
  for (int32_t position : positions) {
    offset += EncodeVarint(static_cast<uint32_t>(position - previous), varint);
    previous = position;
    if (offset >= (static_cast<int32_t>(pairs.size()) + 1) * 256) pairs.push_back({position, offset});
  }
  return pairs;
}

// The bits of a dense list, in whole words below the end marker, are the positions; a list
// sparser than one position in 32 keeps none.
TEST_F(TermCursorTest, ADenseListGivesItsPositionsAsBitsAndASparseOneNone) {
  const struct {
    const char* what;
    int32_t key;
    std::vector<int32_t> positions;
    bool bits;
  } cases[] = {
      {"dense", 0x3002, {0, 1, 5, 31, 64, 65, 100, 127, 128, 190, 191}, true},
      {"sparse", 0x4E00, {3, 40, 90, 200}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = EncodePositions(c.positions);
    ASSERT_EQ(m_postings->Add(c.key, c.positions.back(), bytes.data(), static_cast<int32_t>(bytes.size())), 1);
    const std::unique_ptr<CTermCursor> cursor = m_postings->NewCursor(c.key);
    const std::span<const uint64_t> bitmap = cursor->PositionBitmap();
    ASSERT_EQ(bitmap.size(), c.bits ? 3u : 0u);
    std::vector<int32_t> fromBits;
    for (int32_t p = 0; p < static_cast<int32_t>(bitmap.size()) * 64; ++p) {
      if ((bitmap[static_cast<size_t>(p) / 64] >> (p % 64)) & 1) fromBits.push_back(p);
    }
    if (c.bits) {
      EXPECT_EQ(fromBits, c.positions);
    }
  }
}

// The directory leads each stretch to its first position; past the end marker (damage) it may
// point beyond the array the cursor gives, which then stands for it.
TEST_F(TermCursorTest, TheDirectoryLeadsToTheFirstPositionOfEachStretch) {
  std::vector<int32_t> positions;
  for (int32_t p = 3; positions.size() < 70; p += 5) positions.push_back(p);
  for (int32_t p = kEndPosition; positions.size() < 110; p += 7) positions.push_back(p);
  const std::vector<uint8_t> bytes = EncodePositions(positions);
  ASSERT_EQ(m_postings->Add(0x4E00, positions.back(), bytes.data(), static_cast<int32_t>(bytes.size())), 1);
  const std::unique_ptr<CTermCursor> cursor = m_postings->NewCursor(0x4E00);
  ASSERT_EQ(cursor->PositionArray()->size(), 70u);
  const std::span<const int32_t> array = *cursor->PositionArray();
  const CPositionDirectory directory = cursor->PositionDirectory();
  ASSERT_FALSE(directory.Empty());
  std::vector<int64_t> values{kEndPosition - 1, kEndPosition, kEndPosition + 30, positions.back() + 1};
  for (int64_t value = -3; value < array.back() + 9; ++value) values.push_back(value);
  for (const int64_t value : values) {
    const size_t first = static_cast<size_t>(std::lower_bound(array.begin(), array.end(), value) - array.begin());
    const size_t lower = directory.Lower(value, array.size());
    ASSERT_LE(lower, first) << value;
    // At most one stretch's positions lie between.
    for (size_t at = lower; at < first; ++at) ASSERT_EQ(array[at] >> directory.shift, value >> directory.shift);
  }
}

TEST_F(TermCursorTest, NextWalksTheListAndStaysExhaustedPastItsEnd) {
  const std::vector<int32_t> positions{3, 7, 8, 200, 70000};
  const std::vector<uint8_t> bytes = EncodePositions(positions);
  ASSERT_EQ(m_postings->Add(0x4E00, 70000, bytes.data(), static_cast<int32_t>(bytes.size())), 1);
  const std::unique_ptr<CTermCursor> cursor = m_postings->NewCursor(0x4E00);
  EXPECT_EQ(cursor->OccurrenceCount(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(cursor->EndMarker(), kEndPosition);
  EXPECT_EQ(AllPositions(cursor.get()), positions);

  CReadState state;
  EXPECT_EQ(cursor->Next(&state, 7), 8);
  EXPECT_EQ(cursor->NextWithSkip(&state, 199), 200);
  EXPECT_EQ(cursor->Next(&state, 70000), kEndPosition + 1);
  EXPECT_EQ(cursor->Next(&state, 0), kEndPosition + 1);
  EXPECT_EQ(cursor->NextWithSkip(&state, 0), kEndPosition + 1);
  CReadState beyond;
  EXPECT_EQ(cursor->NextWithSkip(&beyond, 80000), kEndPosition + 1);
  EXPECT_EQ(cursor->NextWithSkip(&beyond, 80000), kEndPosition + 1);
}

TEST_F(TermCursorTest, AKeyWithoutAnEntryGivesACursorExhaustedAtOnce) {
  const std::unique_ptr<CTermCursor> cursor = m_postings->NewCursor(-17);
  EXPECT_EQ(cursor->TermId(), -17);
  EXPECT_EQ(cursor->OccurrenceCount(), 0);
  CReadState state;
  EXPECT_EQ(cursor->Next(&state, -5), kEndPosition + 1);
  EXPECT_EQ(cursor->NextWithSkip(&state, -5), kEndPosition + 1);
  CContainerPostingStore closed;
  EXPECT_EQ(AllPositions(closed.NewCursor(1).get()), std::vector<int32_t>{});
}

// Damage stops the cursor where it starts: what came before is given, nothing after.
TEST_F(TermCursorTest, DamagedPostingsExhaustTheCursor) {
  auto with = [](std::vector<uint8_t> bytes, std::vector<uint8_t> tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> positions;
  } cases[] = {
      {"a five-byte delta", EncodePositions({5, 0x10000005}), {5, 0x10000005}},
      {"a varint cut off at the end", with(EncodePositions({5, 10}), {0xC0, 0x01}), {5, 10}},
      {"a first byte that starts no varint", with(EncodePositions({5}), {0xF8, 0x01}), {5}},
      {"a delta past 2^31 - 1", with(EncodePositions({5}), {0xF0, 0xFF, 0xFF, 0xFF, 0xFB}), {5}},
      {"a position at the end marker", EncodePositions({5, kEndPosition}), {5}},
  };
  int32_t key = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(m_postings->Add(key, 0, c.bytes.data(), static_cast<int32_t>(c.bytes.size())), 1);
    const std::unique_ptr<CTermCursor> cursor = m_postings->NewCursor(key++);
    EXPECT_EQ(AllPositions(cursor.get()), c.positions);
    CReadState state;
    EXPECT_EQ(cursor->NextWithSkip(&state, c.positions.back()), kEndPosition + 1);
    CReadState outside{0, 1 << 20};
    EXPECT_EQ(cursor->Next(&outside, 0), kEndPosition + 1);
  }
}

// A cursor says where its list broke off once it has read it, and keeps the positions before.
TEST_F(TermCursorTest, ACursorThatMeetsDamageSaysWhere) {
  const struct {
    int32_t key;
    std::vector<uint8_t> bytes;
    const char* status;
  } cases[] = {
      {1, EncodePositions({5, 10}), ""},
      {2,
       [] {
         std::vector<uint8_t> bytes = EncodePositions({5, 10});
         bytes.push_back(0xC0);  // a varint cut off at the end
         return bytes;
       }(),
       "posting list of term 2: damaged at byte 2"},
      {3, EncodePositions({5, kEndPosition}), "posting list of term 3: position 1073741824 reaches the end 1073741824"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(m_postings->Add(c.key, 0, c.bytes.data(), static_cast<int32_t>(c.bytes.size())), 1);
    const std::unique_ptr<CTermCursor> cursor = m_postings->NewCursor(c.key);
    EXPECT_TRUE(cursor->status().ok());  // not read yet
    CReadState state;
    EXPECT_EQ(cursor->Next(&state, 0), 5);
    EXPECT_EQ(cursor->status().Text().ToUtf8(), c.status);
    EXPECT_EQ(cursor->status().kind(), *c.status ? StoreStatusKind::kDamaged : StoreStatusKind::kOk);
  }
}

class TermCursorLongListTest : public orvi::test::WithContainerPostingStore {
 protected:
  // Positions whose list passes 0x1FFFF bytes (about 150 KB).
  static constexpr int kLongList = 70000;

  // Appends count positions with random gaps (varints of 1 to 3 bytes) to the key's list, and
  // returns the whole list.
  const std::vector<int32_t>& AppendPositions(int32_t key, int count) {
    std::vector<int32_t>& list = m_lists[key];
    const int32_t start = list.empty() ? 0 : list.back();
    std::vector<int32_t> added;
    std::uniform_int_distribution<int32_t> gap(1, 20000);
    for (int32_t last = start; static_cast<int>(added.size()) < count;) added.push_back(last += gap(m_random));
    const std::vector<uint8_t> bytes = EncodePositions(added, start);
    EXPECT_EQ(m_postings->Add(key, added.back(), bytes.data(), static_cast<int32_t>(bytes.size())), 1);
    list.insert(list.end(), added.begin(), added.end());
    return list;
  }

  std::mt19937 m_random{20240611};
  std::map<int32_t, std::vector<int32_t>> m_lists;
};

TEST_F(TermCursorLongListTest, SkipTablesGrowWithEachFlushAndHoldTheirPairs) {
  AppendPositions(-5, 40000);
  ASSERT_LE(m_postings->GetTermSize(-5), SKIP_TABLE_MIN_LIST_BYTES);
  FlushPostings();
  EXPECT_EQ(m_postings->GetSkipTable(-5), std::vector<CSkipPair>{});  // not long enough yet

  AppendPositions(-5, kLongList - 40000);
  ASSERT_GT(m_postings->GetTermSize(-5), SKIP_TABLE_MIN_LIST_BYTES);
  FlushPostings();
  const std::vector<CSkipPair> first = m_postings->GetSkipTable(-5);
  EXPECT_EQ(first, ExpectedSkipTable(m_lists[-5]));
  EXPECT_EQ(m_postings->IndexOf(-5 + SKIP_TABLE_KEY_OFFSET), 1);

  // The table moves from one place to a bigger one as it grows; its old pairs go with it.
  const std::vector<int32_t>& positions = AppendPositions(-5, 30000);
  FlushAndReopen();
  const std::vector<CSkipPair> second = m_postings->GetSkipTable(-5);
  EXPECT_EQ(second, ExpectedSkipTable(positions));
  ASSERT_GT(second.size(), first.size());
  EXPECT_EQ(std::vector<CSkipPair>(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(first.size())), first);
  EXPECT_EQ(static_cast<int32_t>(second.size()), m_postings->GetTermSize(-5) / 256);
  EXPECT_EQ(m_postings->BuildSkipTables(), 1);  // nothing new: the table stays as it is
  EXPECT_EQ(m_postings->GetSkipTable(-5), second);
}

// Skipping jumps through the list's view (points every 64 bytes), in lists with a stored table
// and without one, and up to damage in the middle of a list.
TEST_F(TermCursorLongListTest, NextWithSkipGivesWhatNextGivesForAnyAfter) {
  AppendPositions(0x4E00, kLongList);
  AppendPositions(0x4E01, 3000);
  AppendPositions(0x4E02, 3000);
  const uint8_t overLong = 0xF8;
  ASSERT_EQ(m_postings->Add(0x4E02, 0, &overLong, 1), 1);
  AppendPositions(0x4E02, 1000);
  FlushPostings();
  ASSERT_FALSE(m_postings->GetSkipTable(0x4E00).empty());
  ASSERT_TRUE(m_postings->GetSkipTable(0x4E01).empty());
  m_lists[0x4E02].resize(3000);  // nothing is read past the damage
  for (int32_t key : {0x4E00, 0x4E01, 0x4E02}) {
    SCOPED_TRACE(key);
    const std::vector<int32_t>& positions = m_lists[key];
    const std::unique_ptr<CTermCursor> cursor = m_postings->NewCursor(key);
    EXPECT_EQ(AllPositions(cursor.get()), positions);
    const int32_t last = positions.back();
    std::uniform_int_distribution<int32_t> small(0, 3000);
    std::uniform_int_distribution<int32_t> far(0, last / 20);
    std::uniform_int_distribution<int32_t> anywhere(-1, last + 1);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int walk = 0; walk < 20; ++walk) {
      CReadState plain;
      CReadState skipping;
      int32_t at = 0;
      while (at <= cursor->EndMarker()) {
        const int k = kind(m_random);
        const int32_t after = k < 5 ? at + small(m_random) : k < 9 ? at + far(m_random) : anywhere(m_random);
        at = cursor->Next(&plain, after);
        ASSERT_EQ(cursor->NextWithSkip(&skipping, after), at) << "walk " << walk << " after " << after;
        ASSERT_EQ(skipping.position, plain.position);
      }
    }
  }
}

// The store keeps a list's view for later cursors, and drops it when the list grows or is cut.
TEST_F(TermCursorLongListTest, CursorsMadeAfterAListChangesReadItAsItIsNow) {
  AppendPositions(9, 500);
  const std::unique_ptr<CTermCursor> before = m_postings->NewCursor(9);
  const std::vector<int32_t> first = AllPositions(before.get());
  EXPECT_EQ(first, m_lists[9]);
  const int32_t firstSize = m_postings->GetTermSize(9);
  AppendPositions(9, 500);
  EXPECT_EQ(AllPositions(m_postings->NewCursor(9).get()), m_lists[9]);
  EXPECT_EQ(AllPositions(before.get()), first);  // a cursor keeps the list it began with
  ASSERT_EQ(m_postings->CutList(9, firstSize, first.back()), 1);
  EXPECT_EQ(AllPositions(m_postings->NewCursor(9).get()), first);
}

TEST_F(TermCursorLongListTest, OnlyLongListsOfKeysBelowTheLimitGetTables) {
  const std::vector<int32_t>& positions = AppendPositions(SKIP_TABLE_KEY_LIMIT, kLongList);
  const std::vector<uint8_t> shortList = EncodePositions({4, 9});
  ASSERT_EQ(m_postings->Add(7, 9, shortList.data(), 2), 1);
  FlushPostings();
  EXPECT_EQ(m_postings->GetEntryCount(), 2);
  ASSERT_GT(m_postings->GetTermSize(SKIP_TABLE_KEY_LIMIT), SKIP_TABLE_MIN_LIST_BYTES);
  EXPECT_TRUE(m_postings->GetSkipTable(SKIP_TABLE_KEY_LIMIT).empty());
  EXPECT_TRUE(m_postings->GetSkipTable(7).empty());
  EXPECT_EQ(AllPositions(m_postings->NewCursor(SKIP_TABLE_KEY_LIMIT).get()), positions);
}

// A table that does not fit its list is not used: skipping then reads as Next does.
TEST_F(TermCursorLongListTest, ADamagedSkipTableIsIgnored) {
  const struct {
    const char* what;
    int32_t key;
    bool pastTheList;  // else the offset goes back
    bool positionBack;
  } cases[] = {
      {"an offset going back", 1, false, false},
      {"an offset past the list", 2, true, false},
      {"a position going back", 3, true, true},
  };
  for (const auto& c : cases) AppendPositions(c.key, kLongList);
  FlushPostings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int32_t>& positions = m_lists[c.key];
    const std::vector<CSkipPair> table = m_postings->GetSkipTable(c.key);
    ASSERT_FALSE(table.empty());
    const int32_t listSize = m_postings->GetTermSize(c.key);
    const CSkipPair junk{c.positionBack ? 0 : positions.back(), c.pastTheList ? listSize + 1 : table.back().offset};
    std::vector<uint8_t> pair(8);
    orvi::StoreLE32(pair.data(), static_cast<uint32_t>(junk.position));
    orvi::StoreLE32(pair.data() + 4, static_cast<uint32_t>(junk.offset));
    ASSERT_EQ(m_postings->Add(c.key + SKIP_TABLE_KEY_OFFSET, 0, pair.data(), 8), 1);
    EXPECT_TRUE(m_postings->GetSkipTable(c.key).empty());
    const std::unique_ptr<CTermCursor> cursor = m_postings->NewCursor(c.key);
    CReadState state;
    EXPECT_EQ(cursor->NextWithSkip(&state, positions[50000] - 1), positions[50000]);
    EXPECT_EQ(cursor->NextWithSkip(&state, positions[50000]), positions[50001]);
  }
}

// Readers make cursors and read sizes while the writer appends; every list a reader sees is
// a whole prefix of what the writer wrote.
using PostingStoreConcurrencyTest = orvi::test::WithContainerPostingStore;

TEST_F(PostingStoreConcurrencyTest, CursorsAndSizesWhileAdding) {
  constexpr int kKeys = 8;
  constexpr int kRounds = 200;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 1; round <= kRounds; ++round) {
      for (int32_t key = 0; key < kKeys; ++key) {
        const uint8_t delta = 1;
        m_postings->Add(key, round, &delta, 1);
      }
    }
    done = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done) {
        for (int32_t key = 0; key < kKeys; ++key) {
          const int32_t size = m_postings->GetTermSize(key);
          const std::unique_ptr<CTermCursor> cursor = m_postings->NewCursor(key);
          const std::vector<int32_t> positions = AllPositions(cursor.get());
          EXPECT_GE(static_cast<int32_t>(positions.size()), size);
          for (size_t i = 0; i < positions.size(); ++i) ASSERT_EQ(positions[i], static_cast<int32_t>(i) + 1);
        }
      }
    });
  }
  writer.join();
  for (std::thread& reader : readers) reader.join();
  for (int32_t key = 0; key < kKeys; ++key) EXPECT_EQ(m_postings->GetTermSize(key), kRounds);
}

}  // namespace
