/*
 * Drives CFolderPostingStore through Open, Add and Flush on the fixture's file system and checks
 * what the lists read back as and what the files hold. Each test starts from a newly created,
 * open, empty store; Append writes the same bytes to the store and to m_model, and ExpectModel
 * compares the two. Reopen swaps in a new store without flushing the old one, so tests flush
 * before it.
 */
#include "storage/fulltext/folder_posting_store.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <optional>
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

constexpr int32_t kEndPosition = 1 << 30;

class FolderPostingStoreTest : public orvi::test::WithFaultFileSystem {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateFolderPostingStore(u"/db/seg_001.data"), 1);
    ASSERT_TRUE(m_fs.Exists("/db/seg_001/root.dat"));
    Reopen();
  }

  void Reopen() {
    // The old store is destroyed by this assignment, before the new one opens the same folder.
    m_store = std::make_unique<CFolderPostingStore>();
    ASSERT_EQ(m_store->Open(nullptr, &m_source, -1, u"/db/seg_001.data"), 1);
  }

  // Appends bytes to the key's list in the store and in the model.
  void Append(int32_t key, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(m_store->Add(key, 1, bytes.data(), static_cast<int32_t>(bytes.size())), 1);
    std::vector<uint8_t>& list = m_model[key];
    list.insert(list.end(), bytes.begin(), bytes.end());
  }

  void ExpectModel() {
    for (const auto& [key, bytes] : m_model) {
      SCOPED_TRACE(key);
      std::vector<uint8_t> stored;
      m_store->GetEntryData(m_store->IndexOf(key), &stored);
      EXPECT_EQ(stored, bytes);
    }
  }

  // A missing file reads as "(none)", which differs from an empty one.
  std::string File(const std::string& name) { return m_fs.GetFile("/db/seg_001/" + name).value_or("(none)"); }

  // Declared before m_store, so it is destroyed after the store that was opened with its address.
  orvi::test::CFixedEndTermSource m_source{kEndPosition};
  std::unique_ptr<CFolderPostingStore> m_store;
  std::map<int32_t, std::vector<uint8_t>> m_model;
};

std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

TEST_F(FolderPostingStoreTest, AListReaching0x10000BytesMovesToItsOwnFileArenaBytesFirst) {
  // 0xFFF0 is a multiple of 16, so this run has no slack: the 15 bytes added below need a new run
  // of 0x10000 bytes, and wasteBefore is 0xFFF0.
  Append(9, Bytes(0xFFF0, 0));
  Append(-12, Bytes(0xFFF0, 1));
  Append(9, Bytes(15, 7));  // 0xFFFF bytes: still in the arena
  EXPECT_FALSE(m_fs.Exists("/db/seg_001/9.dat"));
  const int64_t wasteBefore = m_store->GetWaste();
  Append(9, Bytes(1, 9));
  Append(-12, Bytes(20, 2));
  EXPECT_EQ(File("9.dat"), BytesText(m_model[9]));
  EXPECT_EQ(File("M12.dat"), BytesText(m_model[-12]));

  // The arena runs the two left are wasted once, however often their lists grow after.
  const int64_t leftBehind = m_store->GetEntry(0).capacity + m_store->GetEntry(1).capacity;
  // An entry keeps the capacity of the run it left, here 0x10000 + 0xFFF0 = 0x1FFF0 bytes in all,
  // so the sum can still be checked after the move.
  EXPECT_EQ(m_store->GetWaste(), wasteBefore + leftBehind);
  Append(9, Bytes(300, 3));
  Append(-12, Bytes(300, 4));
  EXPECT_EQ(m_store->GetWaste(), wasteBefore + leftBehind);
  ExpectModel();
  ASSERT_EQ(m_store->Flush(), 1);
  EXPECT_EQ(m_store->GetWaste(), 0);
  Reopen();
  ExpectModel();
  EXPECT_EQ(File("9.dat"), BytesText(m_model[9]));
}

// Lists that outgrow their runs again and again waste more than the limit, so the arena is
// compacted between flushes; every list comes through it byte for byte.
TEST_F(FolderPostingStoreTest, CompactionKeepsEveryListByteForByte) {
  // Seventy rounds of 900 bytes make 63000 per list, below the arena limit, so no list moves to a
  // file. Each round outgrows the run of the round before; the runs given up come to about 17
  // million bytes, past the limit of 0xA00000 (10485760).
  bool compacted = false;
  for (int round = 0; round < 70; ++round) {
    for (int32_t key = 1; key <= 8; ++key) {
      const int64_t before = m_store->GetWaste();
      Append(key * 1000 - 4000, Bytes(900, static_cast<uint8_t>(round + key)));
      compacted = compacted || m_store->GetWaste() < before;
    }
  }
  EXPECT_TRUE(compacted);
  // Waste is tested before an append, which may then give up one more run of at most 0x10000
  // bytes.
  EXPECT_LE(m_store->GetWaste(), FOLDER_ARENA_COMPACT_WASTE + FOLDER_ARENA_LIST_LIMIT);
  ExpectModel();
  ASSERT_EQ(m_store->Flush(), 1);
  Reopen();
  ExpectModel();
}

TEST_F(FolderPostingStoreTest, TheFlushedFilesMatchTheGoldenFiles) {
  ASSERT_EQ(m_store->Add(0x4E00, 9, EncodePositions({1, 9}).data(), 2), 1);
  ASSERT_EQ(m_store->Add(-3, 4, EncodePositions({4}).data(), 1), 1);
  ASSERT_EQ(m_store->Add(0x4E00, 300, EncodePositions({12, 300}, 9).data(), 3), 1);
  ASSERT_EQ(m_store->Flush(), 1);
  Reopen();
  // A list outgrowing its run moves to the arena's end; the flush packs the arena again.
  std::vector<int32_t> more(20);
  std::iota(more.begin(), more.end(), 5);
  ASSERT_EQ(m_store->Add(-3, 24, EncodePositions(more, 4).data(), 20), 1);
  // The 1-byte list grows to 21 bytes, takes a 32-byte run and gives up its 16-byte one.
  EXPECT_EQ(m_store->GetWaste(), 16);
  ASSERT_EQ(m_store->Flush(), 1);
  for (const char* name : {"root", "slot", "phrase"}) {
    SCOPED_TRACE(name);
    const std::string golden =
        ReadGoldenText(std::string("folder_posting_") + name + ".hexdump", "storage/fulltext/testdata");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(HexDump(File(std::string(name) + ".dat")), golden);
  }
}

TEST_F(FolderPostingStoreTest, DamagedOrMissingFilesFailToOpenAndAreLeftAlone) {
  // List 1 gets a 16-byte run at unit 0 and list 2 a 48-byte run at unit 1, so phrase.dat has 64
  // bytes; the third list goes straight to M3.dat. The damage cases below rely on this layout.
  Append(1, Bytes(5, 1));
  Append(2, Bytes(40, 1));
  Append(-3, Bytes(0x10000, 1));
  ASSERT_EQ(m_store->Flush(), 1);
  const std::string root = File("root.dat");
  const std::string slot = File("slot.dat");
  const std::string arena = File("phrase.dat");
  auto with = [](std::string bytes, size_t offset, int32_t value) {
    orvi::StoreLE32(reinterpret_cast<uint8_t*>(bytes.data()) + offset, static_cast<uint32_t>(value));
    return bytes;
  };
  // Entries are 20 bytes: the cases below change the key at offset 0, the location at 8, the size
  // at 12 and the capacity at 16.
  constexpr size_t kEntry0 = 0, kEntry1 = 20, kEntry2 = 40;
  // With location 3, list 2 would span bytes 48 to 96 of a 64-byte arena; a phrase.dat of 60 bytes
  // cuts off the same list's run, which ends at 64.
  const struct {
    const char* what;
    const char* file;
    std::optional<std::string> bytes;  // nullopt: the file is removed
  } cases[] = {
      {"no root.dat", "root.dat", std::nullopt},
      {"a short root.dat", "root.dat", root.substr(0, 39)},
      {"a wrong magic", "root.dat", with(root, 0, 0x4446)},
      {"a count past slot.dat", "root.dat", with(root, 4, 4)},
      {"a count whose bytes pass 2^31", "root.dat", with(root, 4, 0x7FFFFFFF)},
      {"no slot.dat", "slot.dat", std::nullopt},
      {"a truncated slot.dat", "slot.dat", slot.substr(0, 59)},
      {"a key met twice", "slot.dat", with(slot, kEntry1, 1)},
      {"a run past phrase.dat", "slot.dat", with(slot, kEntry1 + 8, 3)},
      {"a negative run", "slot.dat", with(slot, kEntry0 + 8, -1)},
      {"a capacity below the size", "slot.dat", with(slot, kEntry1 + 16, 16)},
      {"two lists in one run", "slot.dat", with(slot, kEntry1 + 8, 0)},
      {"a list file shorter than its list", "slot.dat", with(slot, kEntry2 + 12, 0x10001)},
      {"no phrase.dat", "phrase.dat", std::nullopt},
      {"a short phrase.dat", "phrase.dat", arena.substr(0, 60)},
      {"no list file", "M3.dat", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = std::string("/db/seg_001/") + c.file;
    const std::string good = *m_fs.GetFile(path);
    if (c.bytes) {
      m_fs.PutFile(path, *c.bytes);
    } else {
      ASSERT_TRUE(m_fs.Delete(path));
    }
    const std::vector<std::string> tree = m_fs.ListTree();
    CFolderPostingStore store;
    EXPECT_EQ(store.Open(nullptr, &m_source, -1, u"/db/seg_001.data"), 0);
    EXPECT_EQ(store.Flush(), 0);
    EXPECT_EQ(m_fs.ListTree(), tree);
    if (c.bytes) {
      EXPECT_EQ(m_fs.GetFile(path), *c.bytes);
    }
    m_fs.PutFile(path, good);
  }
  CFolderPostingStore store;
  m_fs.FailCall(FsCall::kOpen, 4);  // root, slot, phrase, then the list file
  EXPECT_EQ(store.Open(nullptr, &m_source, -1, u"/db/seg_001.data"), 0);
  // The same object opens at the second try, so a failed open leaves no state that blocks a later
  // one.
  EXPECT_EQ(store.Open(nullptr, &m_source, -1, u"/db/seg_001.data"), 1);
}

TEST_F(FolderPostingStoreTest, PathsThatCouldLeaveTheFolderAreRefused) {
  for (const char16_t* path : {u"/db/../seg.data", u"..", u"/db/..\\x.data", u""}) {
    SCOPED_TRACE(CString(path).ToUtf8());
    EXPECT_EQ(CreateFolderPostingStore(path), 0);
    CFolderPostingStore store;
    EXPECT_EQ(store.Open(nullptr, &m_source, -1, path), 0);
  }
  // The explicit length of 12 keeps the NUL and what follows it, which the literal alone would
  // lose.
  const std::u16string withNul(u"/db/a\0b.data", 12);
  EXPECT_EQ(CreateFolderPostingStore(CString(withNul)), 0);
  EXPECT_EQ(FolderPostingListName(-2147483647 - 1), CString(u"M2147483648.dat"));
}

}  // namespace
