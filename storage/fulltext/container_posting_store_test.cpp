/*
 * Drives the postings store through a fixture whose file calls can be made to fail, and compares
 * list bytes, item bytes and entry fields after adds, flushes and reopens. The first tests follow
 * a list from a page unit to an item and check the stored layout. The later ones give damaged
 * headers and entries to Open, and make writes, resizes or disk space fail during Add or Flush.
 * ListBytes looks at a list by its key, while ItemBytes looks at the raw item, so the tests can
 * check both the answer and where it is stored.
 */
#include "storage/fulltext/container_posting_store.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/fulltext/posting_store_fixture_for_tests.h"

namespace {

using orvi::test::BytesText;
using orvi::test::EncodePositions;
using orvi::test::FsCall;
using orvi::test::HexDump;
using orvi::test::ReadGoldenText;

using ContainerPostingStoreTest = orvi::test::WithContainerPostingStore;

// Counts up from first and wraps after 255: Bytes(200, 0) followed by Bytes(56, 200) equals
// Bytes(256, 0), while Bytes(300, 9) runs from 9 to 255 and starts again at 0.
std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

TEST_F(ContainerPostingStoreTest, AListOf256BytesKeepsItsUnitAndTheNextByteMovesItToAnItemOldBytesFirst) {
  const std::vector<uint8_t> first = Bytes(200, 0);
  const std::vector<uint8_t> second = Bytes(56, 200);
  ASSERT_EQ(m_postings->Add(7, 1, first.data(), 200), 1);
  ASSERT_EQ(m_postings->Add(7, 2, second.data(), 56), 1);
  const CPostingEntry inUnit = m_postings->GetEntry(0);
  EXPECT_EQ(inUnit.size, 256);
  // Unit 0 is the page stream's header, so the first list gets unit 1, and its 200 + 56 bytes fill
  // that unit exactly.
  EXPECT_EQ(inUnit.location, 1);
  EXPECT_EQ(ListBytes(7), Bytes(256, 0));

  const uint8_t last = 0xEE;
  ASSERT_EQ(m_postings->Add(7, 3, &last, 1), 1);
  const CPostingEntry inItem = m_postings->GetEntry(0);
  EXPECT_EQ(inItem.size, 257);
  EXPECT_EQ(inItem.value, 3);
  EXPECT_GT(inItem.location, m_item + 2);  // a new item, after the page stream's two
  std::vector<uint8_t> expected = Bytes(256, 0);
  expected.push_back(last);
  EXPECT_EQ(ListBytes(7), expected);
  EXPECT_EQ(ItemBytes(inItem.location), expected);

  // The committed state still reads the list from the unit it left: the unit stays used, in
  // the bitmap the flush writes too, and is handed out again only once the flush is done. A
  // first add too long for a unit goes straight to an item.
  const int bitmapItem = m_item + 2;
  ASSERT_EQ(m_postings->Add(8, 0, first.data(), 1), 1);
  // Unit 1 holds no current list now but still waits for the flush, so the next short list gets
  // unit 2.
  EXPECT_EQ(m_postings->GetEntry(1).location, 2);
  const std::vector<uint8_t> big = Bytes(300, 9);
  ASSERT_EQ(m_postings->Add(9, 0, big.data(), 300), 1);
  EXPECT_EQ(ListBytes(9), big);
  FlushPostings();
  EXPECT_EQ(ItemBytes(bitmapItem)[0], 0xE0);  // units 0 to 2, most significant bit first
  ASSERT_EQ(m_postings->Add(10, 0, first.data(), 1), 1);
  // Key 10 is the fourth entry, index 3, and takes unit 1, which the flush released after writing
  // the bitmap.
  EXPECT_EQ(m_postings->GetEntry(3).location, 1);
  FlushAndReopen();
  EXPECT_EQ(ListBytes(7), expected);
  EXPECT_EQ(ListBytes(9), big);
  EXPECT_EQ(ListBytes(10), Bytes(1, 0));
}

TEST_F(ContainerPostingStoreTest, EntriesValuesAndTheHashSurviveFlushAndReopen) {
  // Keys of one bucket (k, k + 9991, -k), negative marks, and enough keys to fill many units.
  std::vector<int32_t> keys;
  for (int32_t k = 1; k <= 700; ++k) keys.insert(keys.end(), {k, k + 9991, -k});
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::vector<uint8_t> bytes = EncodePositions({static_cast<int32_t>(i) + 1});
    // Values run from 1, so a stored value cannot be mistaken for the 0 that GetEntryValue gives
    // for an absent key.
    const int32_t value = static_cast<int32_t>(i) + 1;
    ASSERT_EQ(m_postings->Add(keys[i], value, bytes.data(), static_cast<int32_t>(bytes.size())), 1);
  }
  FlushAndReopen();
  ASSERT_EQ(m_postings->GetEntryCount(), static_cast<int>(keys.size()));
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    ASSERT_EQ(m_postings->IndexOf(keys[i]), static_cast<int>(i));
    EXPECT_EQ(m_postings->GetEntryValue(keys[i]), static_cast<int32_t>(i) + 1);
    EXPECT_EQ(ListBytes(keys[i]), EncodePositions({static_cast<int32_t>(i) + 1}));
  }
  EXPECT_EQ(m_postings->GetEntryValue(keys[0]), 1);  // entry index 0 is a real entry
  EXPECT_EQ(m_postings->IndexOf(5000), -1);
  EXPECT_EQ(m_postings->GetEntryValue(5000), 0);
  EXPECT_EQ(m_postings->GetTermSize(5000), 0);
  EXPECT_EQ(m_postings->GetEntrySize(-1), 0);
  EXPECT_EQ(m_postings->GetEntrySize(static_cast<int>(keys.size())), 0);
  std::vector<uint8_t> none;
  EXPECT_FALSE(m_postings->GetEntryData(static_cast<int>(keys.size()), &none));

  // Appends after the reopen continue the stored lists.
  const std::vector<uint8_t> more = EncodePositions({5000}, 1);
  // The last stored position, 1, was passed to EncodePositions, so the new bytes continue the list
  // and the whole equals {1, 5000} encoded at once.
  ASSERT_EQ(m_postings->Add(keys[0], 5000, more.data(), static_cast<int32_t>(more.size())), 1);
  EXPECT_EQ(ListBytes(keys[0]), EncodePositions({1, 5000}));
}

TEST_F(ContainerPostingStoreTest, TheFlushedLayoutMatchesTheGoldenFile) {
  const std::vector<uint8_t> first = EncodePositions({1, 9});
  const std::vector<uint8_t> mark = EncodePositions({4});
  std::vector<int32_t> everyPosition(300);
  std::iota(everyPosition.begin(), everyPosition.end(), 1);
  const std::vector<uint8_t> long300 = EncodePositions(everyPosition);
  const std::vector<uint8_t> later = EncodePositions({12, 300}, 9);
  ASSERT_EQ(m_postings->Add(0x4E00, 9, first.data(), 2), 1);
  ASSERT_EQ(m_postings->Add(-3, 4, mark.data(), 1), 1);
  // 300 consecutive positions take one byte each, so this list passes 256 bytes and lies in an
  // item, while the other two stay in units.
  ASSERT_EQ(m_postings->Add(0x4E8C, 300, long300.data(), 300), 1);
  ASSERT_EQ(m_postings->Add(0x4E00, 300, later.data(), 3), 1);
  FlushPostings();
  const std::string golden = ReadGoldenText("container_posting_store.hexdump", "storage/fulltext/testdata");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(HexDump(BytesText(ItemBytes(m_item))), golden);
  ReopenPostings();
  EXPECT_EQ(ListBytes(0x4E00), EncodePositions({1, 9, 12, 300}));
  EXPECT_EQ(ListBytes(0x4E8C), long300);
}

TEST_F(ContainerPostingStoreTest, DamagedHeaderOrEntriesFailToOpenAndAreLeftAlone) {
  const std::vector<uint8_t> small = EncodePositions({1, 2});
  const std::vector<uint8_t> big = Bytes(300, 1);
  ASSERT_EQ(m_postings->Add(10, 2, small.data(), 2), 1);  // entry 0: unit 1
  ASSERT_EQ(m_postings->Add(11, 2, small.data(), 2), 1);  // entry 1: unit 2
  ASSERT_EQ(m_postings->Add(12, 0, big.data(), 300), 1);  // entry 2: an item
  FlushPostings();
  const std::vector<uint8_t> good = ItemBytes(m_item);
  const int pageItem = static_cast<int>(orvi::LoadLE32(good.data() + 8));
  // Gives a copy of the good bytes with one little-endian 32-bit field replaced, so each case
  // built with it differs from a valid store in a single field.
  auto with = [&](size_t offset, int32_t value) {
    std::vector<uint8_t> bytes = good;
    orvi::StoreLE32(bytes.data() + offset, static_cast<uint32_t>(value));
    return bytes;
  };
  // Entries are 20 bytes and start after the 40-byte header; within one, the cases below change
  // the key at 0, the location at 8, the size at 12 and the capacity at 16.
  constexpr size_t kEntry0 = 40, kEntry1 = 60, kEntry2 = 80;
  // The good item has 40 + 3 * 20 = 100 bytes, so a count of 4 would need 120. Unit 3 is free
  // because the two short lists hold 1 and 2, and a size of 301 is one more than the third list's
  // item holds.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a short header", std::vector<uint8_t>(good.begin(), good.begin() + 39)},
      {"a wrong magic", with(0, 0x4446)},
      {"a negative count", with(4, -1)},
      {"a count past the entries", with(4, 4)},
      {"a count whose bytes pass 2^31", with(4, 0x7FFFFFFF)},
      {"a missing page stream", with(8, 999)},
      {"the store's own item as page stream", with(8, m_item)},
      {"a negative size", with(kEntry0 + 12, -5)},
      {"a negative capacity", with(kEntry0 + 16, -1)},
      {"a key met twice", with(kEntry1, 10)},
      {"a unit beyond the bitmap", with(kEntry0 + 8, 512)},
      {"the header's unit", with(kEntry0 + 8, 0)},
      {"a unit marked free", with(kEntry0 + 8, 3)},
      {"two lists in one unit", with(kEntry1 + 8, 1)},
      {"an item that does not exist", with(kEntry2 + 8, 999)},
      {"the page stream's item", with(kEntry2 + 8, pageItem)},
      {"the store's own item", with(kEntry2 + 8, m_item)},
      {"a size past the item's end", with(kEntry2 + 12, 301)},
  };
  // Besides failing, Open must leave the store with no entries, so that the Add and Flush after it
  // are refused and the item keeps the damaged bytes unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutItemBytes(m_item, c.bytes);
    CContainerPostingStore store;
    EXPECT_EQ(store.Open(m_items.get(), &m_source, m_item, u""), 0);
    EXPECT_EQ(store.GetEntryCount(), 0);
    const uint8_t byte = 1;
    EXPECT_EQ(store.Add(10, 1, &byte, 1), 0);
    EXPECT_EQ(store.Flush(), 0);
    EXPECT_EQ(ItemBytes(m_item), c.bytes);
  }
  PutItemBytes(m_item, good);
  // One object is used for all three calls, so a failed Open must leave it able to open a good
  // store.
  CContainerPostingStore store;
  EXPECT_EQ(store.Open(m_items.get(), nullptr, m_item, u""), 0);  // cursors need a term source
  EXPECT_EQ(store.Open(m_items.get(), &m_source, 999, u""), 0);
  EXPECT_EQ(store.Open(m_items.get(), &m_source, m_item, u""), 1);
}

TEST_F(ContainerPostingStoreTest, AddRefusesWhatItCannotStore) {
  const uint8_t byte = 1;
  EXPECT_EQ(m_postings->Add(1, 5, &byte, -1), 0);
  EXPECT_EQ(m_postings->Add(1, 5, nullptr, 1), 0);
  // No bytes only sets the value.
  EXPECT_EQ(m_postings->Add(1, 5, nullptr, 0), 1);
  EXPECT_EQ(m_postings->GetEntryValue(1), 5);
  EXPECT_EQ(m_postings->GetTermSize(1), 0);
}

TEST_F(ContainerPostingStoreTest, AFailedWriteBelowFlushIsReported) {
  const std::vector<uint8_t> small = EncodePositions({3, 5});
  ASSERT_EQ(m_postings->Add(1, 5, small.data(), 2), 1);
  FlushPostings();
  // Added before the fault is armed, so the failing write is met inside Flush.
  ASSERT_EQ(m_postings->Add(2, 5, small.data(), 2), 1);
  m_fs.FailCallsFrom(FsCall::kWrite, 1);
  EXPECT_EQ(m_postings->Flush(), 0);
}

class ContainerPostingStoreFaultTest : public orvi::test::WithContainerPostingStore,
                                       public ::testing::WithParamInterface<orvi::test::NamedFault> {};

// A list that cannot be written, to a unit or to a new item, is refused and left as it was.
TEST_P(ContainerPostingStoreFaultTest, AnAddThatCannotBeWrittenIsRefusedAndChangesNothing) {
  const std::vector<uint8_t> small = EncodePositions({3});
  // 300000 bytes exceed a unit, so both adds need a new item: key 1 would move its stored byte
  // there, key 2 would start there.
  const std::vector<uint8_t> big(300000, 1);
  ASSERT_EQ(m_postings->Add(1, 3, small.data(), 1), 1);
  ASSERT_EQ(m_items->Flush(), 1);
  GetParam().arm(m_fs);
  EXPECT_EQ(m_postings->Add(1, 9, big.data(), static_cast<int32_t>(big.size())), 0);
  EXPECT_EQ(m_postings->Add(2, 9, big.data(), static_cast<int32_t>(big.size())), 0);
  m_fs.Heal();
  EXPECT_EQ(m_postings->GetEntryValue(1), 3);
  EXPECT_EQ(ListBytes(1), small);
  EXPECT_EQ(m_postings->GetTermSize(2), 0);
}

// Each fault is armed inside the test, after its flush, so the full disk's capacity equals the
// bytes used at that moment and further growth does not fit.
INSTANTIATE_TEST_SUITE_P(
    Faults, ContainerPostingStoreFaultTest,
    ::testing::Values(orvi::test::NamedFault{"every write", [](auto& fs) { fs.FailCallsFrom(FsCall::kWrite, 1); }},
                      orvi::test::NamedFault{"every resize", [](auto& fs) { fs.FailCallsFrom(FsCall::kResize, 1); }},
                      orvi::test::NamedFault{"a full disk", [](auto& fs) { fs.SetCapacity(fs.UsedBytes()); }}));

}  // namespace
