#include "storage/fulltext/file_posting_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/fulltext/posting_store_fixture_for_tests.h"

namespace {

using orvi::test::EncodePositions;
using orvi::test::FsCall;
using orvi::test::HexDump;
using orvi::test::ReadGoldenText;

constexpr int32_t kEndPosition = 1 << 30;
constexpr char kPath[] = "/db/seg_001.data";
using Extents = std::vector<CExtent>;

class FilePostingStoreTest : public orvi::test::WithFaultFileSystem {
 protected:
  void SetUp() override {
    m_fs.PutFolder("/db");
    ASSERT_EQ(CreateFilePostingStore(u"/db/seg_001.data"), 1);
    ASSERT_EQ(Reopen(), 1);
  }

  int Reopen() {
    m_store = std::make_unique<CFilePostingStore>();
    return m_store->Open(nullptr, &m_source, -1, u"/db/seg_001.data");
  }

  void Append(int32_t key, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(m_store->Add(key, static_cast<int32_t>(bytes.size()), bytes.data(), static_cast<int32_t>(bytes.size())),
              1);
    std::vector<uint8_t>& list = m_model[key];
    list.insert(list.end(), bytes.begin(), bytes.end());
  }

  orvi::test::CFixedEndTermSource m_source{kEndPosition};
  std::unique_ptr<CFilePostingStore> m_store;
  std::map<int32_t, std::vector<uint8_t>> m_model;
};

std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

TEST_F(FilePostingStoreTest, ListsAreOverAllocatedAndMovedWhenTheyOutgrowTheirExtent) {
  Append(1, Bytes(100, 0));  // 100 + 4 × 100 bytes, from the end: units 3 to 34
  EXPECT_EQ(m_store->GetEntry(0).location, 3);
  EXPECT_EQ(m_store->GetEntry(0).capacity, 512);
  Append(1, Bytes(412, 1));  // fills it exactly
  EXPECT_EQ(m_store->GetEntry(0).location, 3);
  Append(2, Bytes(10, 2));  // 50 bytes: units 35 to 38
  EXPECT_EQ(m_store->GetEntry(1).location, 35);
  EXPECT_EQ(m_store->GetEntry(1).capacity, 64);
  Append(1, Bytes(1, 3));  // 513 + max(4, 51) bytes: moved, the old extent held, not free
  EXPECT_EQ(m_store->GetEntry(0).location, 39);
  EXPECT_EQ(m_store->GetEntry(0).capacity, 576);
  EXPECT_EQ(m_store->GetHeldExtents(), (Extents{{3, 512}}));
  EXPECT_EQ(m_store->GetFreeExtents(), Extents{});
  std::vector<uint8_t> list;
  ASSERT_TRUE(m_store->GetEntryData(0, &list));
  EXPECT_EQ(list, m_model[1]);
}

// Short appends to new lists at the end go out together; the room between them is written as
// zeros only past every byte of the file, never over another list's bytes.
TEST_F(FilePostingStoreTest, ShortAppendsGoOutTogetherAndNeverOverwriteOtherLists) {
  const int64_t writesBefore = m_fs.CallCount(FsCall::kWrite);
  for (int32_t key = 1; key <= 40; ++key) Append(key, Bytes(10, static_cast<uint8_t>(key)));
  ASSERT_EQ(m_store->Flush(), 1);
  EXPECT_LT(m_fs.CallCount(FsCall::kWrite) - writesBefore, 10);
  // In place, 59 bytes apart, with the start of list 2 between them.
  Append(1, Bytes(5, 100));
  Append(2, Bytes(5, 110));
  ASSERT_EQ(m_store->Flush(), 1);
  ASSERT_EQ(Reopen(), 1);
  for (const auto& [key, bytes] : m_model) {
    std::vector<uint8_t> stored;
    ASSERT_TRUE(m_store->GetEntryData(m_store->IndexOf(key), &stored));
    EXPECT_EQ(stored, bytes) << key;
  }
}

TEST_F(FilePostingStoreTest, AReopenFindsEntriesAndFreeListAndFreesTheirExtentsAfterTheNextFlush) {
  Append(1, Bytes(100, 0));  // units 3 to 34
  Append(2, Bytes(100, 1));  // units 35 to 66
  Append(1, Bytes(500, 2));  // moves: 3 to 34 held
  Append(2, Bytes(500, 3));  // moves: 35 to 66 held
  ASSERT_EQ(m_store->Flush(), 1);
  // The entries went to the end (nothing was free yet), the two old extents merged into one.
  const Extents freeAfterFlush = m_store->GetFreeExtents();
  EXPECT_EQ(freeAfterFlush, (Extents{{3, 1024}}));
  const Extents tables = m_store->GetHeldExtents();
  ASSERT_EQ(tables.size(), 2u);

  ASSERT_EQ(Reopen(), 1);
  for (const auto& [key, bytes] : m_model) {
    std::vector<uint8_t> stored;
    ASSERT_TRUE(m_store->GetEntryData(m_store->IndexOf(key), &stored));
    EXPECT_EQ(stored, bytes);
  }
  EXPECT_EQ(m_store->GetFreeExtents(), freeAfterFlush);
  EXPECT_EQ(m_store->GetHeldExtents(), tables);  // the header on disk still names them
  ASSERT_EQ(m_store->Flush(), 1);
  // The new tables fill the old free extent's start; the old tables are free now.
  for (const CExtent& table : tables) {
    const Extents now = m_store->GetFreeExtents();
    EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&](const CExtent& e) {
      return e.unit <= table.unit && table.unit + table.bytes / 16 <= e.unit + e.bytes / 16;
    })) << table.unit;
  }
}

// A flush whose header never became durable, then a crash: without the held extents the new
// lists would have been written over the entries the old header names.
TEST_F(FilePostingStoreTest, ACrashBeforeTheHeaderIsDurableLeavesTheLastFlushedState) {
  Append(1, Bytes(30, 0));
  Append(-2, Bytes(30, 1));
  Append(1, Bytes(300, 2));  // moves, freeing room that later lists would like to reuse
  ASSERT_EQ(m_store->Flush(), 1);
  const std::map<int32_t, std::vector<uint8_t>> flushed = m_model;
  ASSERT_EQ(Reopen(), 1);
  for (int32_t key = 10; key < 40; ++key) Append(key, Bytes(4, static_cast<uint8_t>(key)));
  Append(-2, Bytes(600, 5));
  m_fs.FailCall(FsCall::kSync, 2);  // the lists and tables are synced, the header is not
  EXPECT_EQ(m_store->Flush(), 0);
  m_fs.Crash();
  m_model = flushed;
  ASSERT_EQ(Reopen(), 1);
  ASSERT_EQ(m_store->GetEntryCount(), 2);
  for (const auto& [key, bytes] : m_model) {
    SCOPED_TRACE(key);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(m_store->GetEntryData(m_store->IndexOf(key), &stored));
    EXPECT_EQ(stored, bytes);
  }
}

// Every point of a workload of adds and flushes, killed there with its change kept whole or
// torn: the store reopens with exactly what one of its completed flushes held. The header is
// one 40-byte write at offset 0, inside the first sector, taken as whole: it is the write
// between a flush's two syncs, and is not torn here. Queued appends go out at a flush, a move,
// a read between appends and a close without a flush: the workload reaches each.
TEST_F(FilePostingStoreTest, AKillAtAnyPointLeavesAFlushedState) {
  std::vector<std::map<int32_t, std::vector<uint8_t>>> states{{}};
  m_fs.StartRecording();
  for (int round = 0; round < 3; ++round) {
    for (int32_t key = 1; key <= 4; ++key) {
      Append(key * (round + 1) % 5 - 2, Bytes(60 * key + round, 1));
      std::vector<uint8_t> read;
      if (key == 2) {
        ASSERT_TRUE(m_store->GetEntryData(0, &read));
      }
    }
    ASSERT_EQ(m_store->Flush(), 1);
    states.push_back(m_model);
    ASSERT_EQ(Reopen(), 1);
  }
  // Unflushed at the close: a queue, a long append that writes it out, and a queue the close writes.
  Append(5, Bytes(30, 2));
  Append(6, Bytes(5000, 2));
  Append(7, Bytes(30, 2));
  m_store.reset();
  const int64_t changes = m_fs.RecordedChanges();
  for (int64_t k = 0; k <= changes; ++k) {
    const bool headerWrite = k > 0 && m_fs.RecordedCall(k - 1) == FsCall::kSync &&
                             m_fs.RecordedCall(k) == FsCall::kWrite && m_fs.RecordedCall(k + 1) == FsCall::kSync;
    for (bool torn : {false, true}) {
      if (torn && (headerWrite || m_fs.RecordedCall(k) != FsCall::kWrite)) continue;
      SCOPED_TRACE(testing::Message() << "change " << k << (torn ? " torn" : ""));
      m_fs.KillAt(k, torn);
      if (k % 2 == 1) m_fs.Crash();  // what the kill left unsynced is lost too
      CFilePostingStore store;
      ASSERT_EQ(store.Open(nullptr, &m_source, -1, u"/db/seg_001.data"), 1);
      std::map<int32_t, std::vector<uint8_t>> found;
      for (int i = 0; i < store.GetEntryCount(); ++i) {
        ASSERT_TRUE(store.GetEntryData(i, &found[store.GetEntry(i).key]));
      }
      EXPECT_NE(std::find(states.begin(), states.end(), found), states.end());
    }
  }
}

TEST_F(FilePostingStoreTest, TheFlushedFileMatchesTheGoldenFile) {
  ASSERT_EQ(m_store->Add(0x4E00, 9, EncodePositions({1, 9}).data(), 2), 1);
  ASSERT_EQ(m_store->Add(-3, 4, EncodePositions({4}).data(), 1), 1);
  ASSERT_EQ(m_store->Add(0x4E00, 300, EncodePositions({12, 300}, 9).data(), 3), 1);
  ASSERT_EQ(m_store->Flush(), 1);
  ASSERT_EQ(Reopen(), 1);
  std::vector<int32_t> more(20);
  std::iota(more.begin(), more.end(), 5);
  ASSERT_EQ(m_store->Add(-3, 24, EncodePositions(more, 4).data(), 20), 1);
  ASSERT_EQ(m_store->Flush(), 1);
  const std::string golden = ReadGoldenText("file_posting_store.hexdump", "storage/fulltext/testdata");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(HexDump(*m_fs.GetFile(kPath)), golden);
}

TEST_F(FilePostingStoreTest, DamagedHeaderEntriesOrExtentsFailToOpenAndAreLeftAlone) {
  Append(1, Bytes(5, 1));          // units 3, 4
  Append(2, Bytes(40, 1));         // units 5 to 17
  Append(1, Bytes(100, 1));        // moves to units 18 to 49; 3, 4 held
  ASSERT_EQ(m_store->Flush(), 1);  // entries at 50 to 52, free list {3, 32} at 53; end 54
  m_store.reset();
  const std::string good = *m_fs.GetFile(kPath);
  ASSERT_EQ(good.size(), 53u * 16 + 8);
  auto with = [&](size_t offset, int32_t value) {
    std::string bytes = good;
    orvi::StoreLE32(reinterpret_cast<uint8_t*>(bytes.data()) + offset, static_cast<uint32_t>(value));
    return bytes;
  };
  constexpr size_t kEntries = 50 * 16, kFree = 53 * 16;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a short header", good.substr(0, 39)},
      {"a wrong magic", with(0, 0x4446)},
      {"an end before the header's own units", with(36, 2)},
      {"a count the entries bytes do not hold", with(4, 3)},
      {"entries before the header's end", with(12, 2)},
      {"entries past the file", with(12, 60)},
      {"entries past their capacity", with(20, 32)},
      {"a free list of part of an extent", with(28, 4)},
      {"a free list past its capacity", with(28, 24)},
      {"a free extent over a list", with(kFree, 5)},
      {"a free extent past the end", with(kFree, 56)},
      {"a free extent of no bytes", with(kFree + 4, 0)},
      {"a negative entry size", with(kEntries + 12, -1)},
      {"a size past the capacity", with(kEntries + 12, 700)},
      {"a list inside the header", with(kEntries + 8, 1)},
      {"two lists in one extent", with(kEntries + 20 + 8, 18)},
      {"a capacity not in units", with(kEntries + 16, 600)},
      {"a list past the file", with(kEntries + 20 + 8, 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_fs.PutFile(kPath, c.bytes);
    CFilePostingStore store;
    EXPECT_EQ(store.Open(nullptr, &m_source, -1, u"/db/seg_001.data"), 0);
    EXPECT_EQ(store.Flush(), 0);
    EXPECT_EQ(m_fs.GetFile(kPath), c.bytes);
  }
  m_fs.PutFile(kPath, good);
  CFilePostingStore store;
  EXPECT_EQ(store.Open(nullptr, &m_source, -1, u"/db/missing.data"), 0);
  EXPECT_EQ(store.Open(nullptr, &m_source, -1, u"/db/../seg_001.data"), 0);
  m_fs.FailCall(FsCall::kOpen, 1);
  EXPECT_EQ(store.Open(nullptr, &m_source, -1, u"/db/seg_001.data"), 0);
  EXPECT_EQ(store.Open(nullptr, &m_source, -1, u"/db/seg_001.data"), 1);
  m_fs.FailCall(FsCall::kOpen, 1);
  EXPECT_EQ(CreateFilePostingStore(u"/db/other.data"), 0);
}

}  // namespace
