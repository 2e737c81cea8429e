/*
 * Drives the item stores through their calls and compares the results with golden bytes, an
 * in-memory model and the state of the last flush. The parameterized tests run once per store kind
 * on a fault-injecting file system: SetUp creates a fresh file, the test works on it, and TearDown
 * runs the checker over what is left. Raw header and directory fields are parsed here from the
 * file's bytes, so layout checks do not lean on the store's own reader. The crash tests flush a
 * known set of items, change the store further and then require the flushed set back; they count
 * on a new file handing out ids from 4. Real files and a forked child cover sparse growth,
 * modification times and SIGKILL.
 */
#include "storage/containers/container_file.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/containers/segmented_file_stream.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FaultFileSystem;
using orvi::test::FsCall;
using orvi::test::HexDump;
using orvi::test::ParseHexDump;
using orvi::test::ReadAll;
using orvi::test::ReadGoldenText;

constexpr int64_t kPage = PAGED_PAGE_SIZE;
constexpr int64_t kBlock = PAGED_BLOCK_SIZE;
// Names the same file as the literal "/s.dat" passed to the m_fs calls; the two have to change
// together.
const CString kPath = u"/s.dat";

// Equal byte strings, or where the first difference lies (no dump of the bytes).
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // When one string is a prefix of the other, the loop stops at the shorter length, so sizes 3 and
  // 5 with equal starts report a difference at 3.
  return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at " << at;
}

// Repeatable test bytes. Since 131 is odd, the first term alone repeats after 256 bytes; adding i
// >> 9 shifts the values by one from each 512 bytes to the next, so a page read from the wrong
// place shows up. With seed 1, byte 0 is 7, byte 1 is 138 and byte 512 is 8. Seeds 256 apart give
// the same bytes.
std::string Pattern(size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return bytes;
}

// Opens a new stream for the one write. An item that cannot be opened gives -1, which the tests
// tell apart from the 0 of a write the stream refuses.
int WriteBytes(CItemStore* store, int id, int64_t at, const std::string& bytes) {
  std::unique_ptr<CStream> stream = store->OpenItem(id);
  return stream ? stream->WriteAt(at, bytes.data(), static_cast<int>(bytes.size())) : -1;
}

// The fields of a container file read straight from its bytes.
struct RawEntry {
  int32_t id;
  int64_t size;
  // Negative for a contiguous item, whose region starts at page -location; for an extent item, the
  // number of its extent record.
  int32_t location;
  int64_t allocated;
};
struct RawContainer {
  // lastId is the highest id handed out, which keeps ids unique across reopens. count includes the
  // entries of deleted items, as those stay in the directory.
  int32_t lastId, nameTableId, extentMapId, count;
  int64_t dirOffset;
  int32_t dirSize;
  std::vector<RawEntry> entries;
};
// Reads the little-endian header fields from byte 48 on and then the directory. Nothing is
// validated: the file must hold at least 76 bytes and the directory offset must not be negative.
RawContainer Parse(const std::string& file) {
  const auto* b = reinterpret_cast<const uint8_t*>(file.data());
  RawContainer raw{};
  raw.lastId = static_cast<int32_t>(orvi::LoadLE32(b + 48));
  raw.nameTableId = static_cast<int32_t>(orvi::LoadLE32(b + 52));
  raw.extentMapId = static_cast<int32_t>(orvi::LoadLE32(b + 56));
  raw.count = static_cast<int32_t>(orvi::LoadLE32(b + 60));
  raw.dirOffset = static_cast<int64_t>(orvi::LoadLE64(b + 64));
  raw.dirSize = static_cast<int32_t>(orvi::LoadLE32(b + 72));
  // Entry i ends at dirOffset + 32 * (i + 1), so a count larger than the file can hold ends the
  // loop early and leaves fewer entries than count says.
  for (int i = 0; i < raw.count && raw.dirOffset + (i + 1) * 32 <= static_cast<int64_t>(file.size()); ++i) {
    // Within the 32 bytes, id is at 0, size at 8, location at 16 and allocated at 24; the four
    // bytes after id and after location are skipped.
    const uint8_t* e = b + raw.dirOffset + i * 32;
    raw.entries.push_back({static_cast<int32_t>(orvi::LoadLE32(e)), static_cast<int64_t>(orvi::LoadLE64(e + 8)),
                           static_cast<int32_t>(orvi::LoadLE32(e + 16)), static_cast<int64_t>(orvi::LoadLE64(e + 24))});
  }
  return raw;
}

// ---- One list of cases run against every kind.

class ContainerFileTest : public orvi::test::WithFaultFileSystem, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override { ASSERT_EQ(CreateItemStoreFile(GetParam(), kPath), true); }
  // Every test ends with the checker on the store file, when there is one.
  void TearDown() override {
    if (!m_fs.Exists("/s.dat") || m_skipCheck) return;
    // Faults or a disk limit the test left in place would otherwise make the checker's own open
    // and reads fail. The test body's local stores are already destroyed here.
    m_fs.Heal();
    CString problem;
    EXPECT_TRUE(CheckContainerFile(kPath, GetParam(), &problem)) << problem;
  }
  std::unique_ptr<CItemStore> NewStore() {
    std::unique_ptr<CItemStore> store = NewItemStore(GetParam());
    store->SetPageCacheSize(16 * 4096);  // small, so kind 3 evicts and writes back often
    return store;
  }
  std::unique_ptr<CItemStore> OpenStore(int flags = OPEN_READWRITE, const CString& path = kPath) {
    std::unique_ptr<CItemStore> store = NewStore();
    // An ASSERT cannot be used in a function that returns a value, so after a failed open the
    // caller still receives a store, and one that is not open.
    EXPECT_EQ(store->Open(path, flags), 1) << store->status().Text();
    return store;
  }
  // A missing file reads as an empty string.
  std::string FileBytes() { return m_fs.GetFile("/s.dat").value_or(""); }

  bool m_skipCheck = false;
};

INSTANTIATE_TEST_SUITE_P(Kinds, ContainerFileTest,
                         ::testing::Values(STORE_KIND_SEGMENTED, STORE_KIND_CACHED_SEGMENTED, STORE_KIND_PLAIN),
                         [](const ::testing::TestParamInfo<int>& info) { return "Kind" + std::to_string(info.param); });

TEST_P(ContainerFileTest, CreateMakesTheGoldenFile) {
  const std::string golden = ReadGoldenText("new_container_file.hexdump");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(HexDump(FileBytes()), golden);
  const RawContainer raw = Parse(FileBytes());
  // The two entries are the store's own items, name table 2 and extent map 3, hence last id 3. A
  // directory of 4096 bytes has room for 128 entries.
  EXPECT_EQ(std::vector<int64_t>({raw.lastId, raw.nameTableId, raw.extentMapId, raw.count, raw.dirOffset, raw.dirSize}),
            std::vector<int64_t>({3, 2, 3, 2, 24576, 4096}));
  auto store = OpenStore();
  EXPECT_EQ(store->Count(), 2);
  EXPECT_EQ(store->ListNames(), std::vector<CString>{});
  EXPECT_EQ(store->TotalSize(), kBlock);
}

TEST_P(ContainerFileTest, ANamedItemGivesTheGoldenFileWhichReadsBackAndRewritesItAndItsDirectoryElsewhere) {
  const std::string golden = ReadGoldenText("container_with_named_item.hexdump");
  ASSERT_FALSE(golden.empty());
  // The bytes 1, 4, 7 and so on, wrapping at 256. They are part of the golden file, so a change
  // here needs a new golden text.
  const std::string content = [] {
    std::string bytes(100, '\0');
    for (int i = 0; i < 100; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((3 * i + 1) % 256);
    return bytes;
  }();
  {
    auto store = OpenStore();
    EXPECT_EQ(store->AddNamedItem(u"A", 1), 4);
    EXPECT_EQ(WriteBytes(store.get(), 4, 0, content), 100);
    EXPECT_EQ(store->Close(), 1);
  }
  EXPECT_EQ(HexDump(FileBytes()), golden);
  const std::string bytes = ParseHexDump(golden);
  // Puts the golden bytes themselves in place, so the second half shows that the stored file can
  // be read, not just what this run wrote.
  m_fs.PutFile("/s.dat", bytes);
  auto store = OpenStore();
  // The item was added as "A"; the lookup in lower case has to fold.
  EXPECT_EQ(store->IdOfName(u"a"), 4);
  EXPECT_TRUE(SameBytes(ReadAll(store.get(), 4), content));
  // The same content again, so what differs afterwards is where things lie and not what they hold.
  EXPECT_EQ(WriteBytes(store.get(), 4, 0, content), 100);
  EXPECT_EQ(store->Close(), 1);
  // The same entries, in a directory written to a page the file's header did not name; the
  // rewritten item too left the page the header named, which keeps the flushed bytes.
  const RawContainer before = Parse(bytes);
  const RawContainer after = Parse(FileBytes());
  EXPECT_NE(after.dirOffset, before.dirOffset);
  ASSERT_EQ(after.entries.size(), before.entries.size());
  for (size_t i = 0; i < after.entries.size(); ++i) {
    // Items 2 and 3 were not written to, so their entries must keep their location; item 4 alone
    // must have moved.
    const bool rewritten = after.entries[i].id == 4;
    EXPECT_EQ(after.entries[i].location != before.entries[i].location, rewritten) << after.entries[i].id;
    EXPECT_EQ(std::vector<int64_t>({after.entries[i].id, after.entries[i].size, after.entries[i].allocated}),
              std::vector<int64_t>({before.entries[i].id, before.entries[i].size, before.entries[i].allocated}));
  }
  EXPECT_TRUE(SameBytes(FileBytes().substr(4 * kPage, 2 * kPage), bytes.substr(4 * kPage, 2 * kPage)));  // names, item
}

// Writes over flushed bytes go to fresh storage until the next flush: a kill at any point of
// the rewrite, and of a rewrite after a shrink that grows again, reads back the flushed bytes.
TEST_P(ContainerFileTest, RewritingFlushedBytesLeavesThemForAKillBeforeTheNextFlush) {
  for (const int contiguous : {1, 0}) {
    SCOPED_TRACE(contiguous ? "contiguous" : "extents");
    const std::string flushed(9000, 'f');
    int id = 0;
    {
      auto store = OpenStore();
      id = store->AddItem(contiguous);
      ASSERT_EQ(WriteBytes(store.get(), id, 0, flushed), 9000);
      ASSERT_EQ(store->Close(), 1);
    }
    // Recording starts after the first flush, so k = 0 below stands for the file exactly as
    // flushed.
    m_fs.StartRecording();
    {
      auto store = OpenStore();
      // Bytes 100 to 5099 are overwritten, the item is cut to 50 and a write at 8000 grows it to
      // 8004. As the flushed size is 9000, the size alone tells which of the two flushes a
      // reopened file shows.
      ASSERT_EQ(WriteBytes(store.get(), id, 100, std::string(5000, 'n')), 5000);
      ASSERT_EQ(store->OpenItem(id)->SetSize(50), 1);
      ASSERT_EQ(WriteBytes(store.get(), id, 8000, "tail"), 4);
      ASSERT_EQ(store->Close(), 1);
    }
    const int64_t changes = m_fs.RecordedChanges();
    for (int64_t k = 0; k < changes; ++k) {
      m_fs.KillAt(k);
      // Opened for reading, so looking at one kill point adds no changes of its own before the
      // next.
      auto store = OpenStore(OPEN_READ);
      const std::string bytes = ReadAll(store.get(), id);
      if (bytes.size() == 8004) continue;  // the flush of the close landed
      EXPECT_TRUE(SameBytes(bytes, flushed)) << "kill before change " << k;
    }
    // Goes on to the point after the last recorded change, so the next round and the final checker
    // start from the completed close.
    m_fs.KillAt(changes);
  }
}

TEST_P(ContainerFileTest, IdsStartAtFourAndAreNeverHandedOutTwice) {
  auto store = OpenStore();
  EXPECT_EQ(store->AddItem(1), 4);
  EXPECT_EQ(store->AddItem(0), 5);
  EXPECT_EQ(store->DeleteItem(5), 1);
  EXPECT_EQ(store->AddItem(1), 6);
  EXPECT_EQ(store->Close(), 1);
  // The reopened store must go on from the last id kept in the file: 7 follows 6.
  store = OpenStore();
  EXPECT_EQ(store->AddItem(0), 7);
  // The entries hold ids 2, 3, 4, -1, 6 and 7. A deletion leaves its slot in place, so index 3
  // stays empty and id 7 sits at index 5.
  EXPECT_EQ(store->IdAt(3), -1);
  EXPECT_EQ(store->IndexOfId(7), 5);
}

TEST_P(ContainerFileTest, NamesFoldAsciiCaseOnlyAndAreCappedAt119Units) {
  auto store = OpenStore();
  EXPECT_EQ(store->AddNamedItem(u"Book", 1), 4);
  EXPECT_EQ(store->AddNamedItem(u"BOOK", 0), 4);  // the existing item
  EXPECT_EQ(store->AddNamedItem(u"caf\u00e9", 0), 5);
  EXPECT_EQ(store->AddNamedItem(u"CAF\u00c9", 0), 6);  // a non-ASCII letter is not folded
  EXPECT_EQ(store->IdOfName(u"CAF\u00e9"), 5);
  EXPECT_EQ(store->IdOfName(u"book"), 4);
  const CString longest(u'x', MAX_ITEM_NAME_LENGTH);
  EXPECT_EQ(store->AddNamedItem(longest, 1), 7);
  EXPECT_EQ(store->AddNamedItem(CString(u'y', MAX_ITEM_NAME_LENGTH + 1), 1), -1);
  EXPECT_EQ(store->IdOfName(CString(u'x', MAX_ITEM_NAME_LENGTH + 1)), -1);
  // The length is given explicitly because a plain literal would end at the zero; a name with a
  // zero inside is refused.
  EXPECT_EQ(store->AddNamedItem(CString(std::u16string(u"a\0b", 3)), 1), -1);
  // Two items of the store itself plus ids 4 to 7: neither the refused names nor the second
  // spelling of "Book" left an entry behind.
  EXPECT_EQ(store->Count(), 6);
  ASSERT_EQ(store->Close(), 1);
  store = OpenStore();
  // Names come back in the order they were added and in the case first given.
  EXPECT_EQ(store->ListNames(), (std::vector<CString>{u"Book", u"caf\u00e9", u"CAF\u00c9", longest}));
  EXPECT_EQ(store->IdOfName(longest), 7);
  EXPECT_EQ(store->NameOfId(6), u"CAF\u00c9");
  EXPECT_EQ(store->NameOfId(99), u"");
  EXPECT_EQ(store->IdOfName(u"missing"), -1);
  EXPECT_EQ(store->OpenItemByName(u"missing"), nullptr);
}

TEST_P(ContainerFileTest, AStoreOfSeveralReadsPerTableComesBackWholeAndInOrder) {
  // Enough items that an open reads the name table, the directory and the extent records in
  // several pieces each, the last one partly filled; some items hold bytes to find again.
  auto store = OpenStore();
  std::vector<CString> names;
  std::vector<int> ids;
  for (int i = 0; i < 4500; ++i) {
    CString name;
    name.Format(u"Name %d", i);
    const int id = store->AddNamedItem(name, i % 2);
    ASSERT_GT(id, 0);
    // Deletes items 3, 100, 197 and so on, which leaves holes throughout the directory before it
    // is written.
    if (i % 97 == 3) {
      ASSERT_EQ(store->DeleteItem(id), 1);
      continue;
    }
    // Writes to items 7, 507 and so on up to 4007. None of these leaves 3 when divided by 97, so
    // none was deleted above, and the loop at the end can expect to find them.
    if (i % 500 == 7) {
      ASSERT_EQ(WriteBytes(store.get(), id, 0, Pattern(300, i)), 300);
    }
    names.push_back(name);
    ids.push_back(id);
  }
  ASSERT_EQ(store->Close(), 1);
  store = OpenStore(OPEN_READ);
  EXPECT_EQ(store->ListNames(), names);
  // Looked up in upper case, so the folding is tried on the names as loaded from the file. ASSERT
  // stops at the first miss instead of reporting thousands.
  for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(store->IdOfName(CString(names[i]).MakeUpper()), ids[i]) << i;
  EXPECT_EQ(store->IdOfName(u"name 3"), -1);  // deleted
  for (int i = 7; i < 4500; i += 500) {
    CString name;
    name.Format(u"Name %d", i);
    EXPECT_TRUE(SameBytes(ReadAll(store.get(), store->IdOfName(name)), Pattern(300, i))) << i;
  }
  CString problem;
  EXPECT_TRUE(static_cast<CContainerFile*>(store.get())->Check(&problem)) << problem;
}

TEST_P(ContainerFileTest, DeletingMarksTheEntryAndClosesItsStreams) {
  auto store = OpenStore();
  const int id = store->AddNamedItem(u"gone", 0);
  ASSERT_EQ(WriteBytes(store.get(), id, 0, Pattern(5000, 1)), 5000);
  // Opened before the deletion, to see what a stream does when its item goes away beneath it.
  std::unique_ptr<CStream> before = store->OpenItem(id);
  ASSERT_TRUE(before->IsOpen());
  EXPECT_EQ(store->DeleteItem(id), 1);
  // A second deletion finds no live item and reports 0.
  EXPECT_EQ(store->DeleteItem(id), 0);
  EXPECT_EQ(store->IdAt(2), -1);
  // The slot of the deleted item still counts: two own items and one empty entry.
  EXPECT_EQ(store->Count(), 3);
  EXPECT_EQ(store->IdOfName(u"gone"), -1);
  EXPECT_FALSE(before->IsOpen());
  char byte = 0;
  // A stream whose item is gone answers 0 to reads, writes and size queries rather than an error
  // value.
  EXPECT_EQ(before->ReadAt(0, &byte, 1), 0);
  EXPECT_EQ(before->WriteAt(0, "x", 1), 0);
  EXPECT_EQ(before->GetSize(), 0);
  EXPECT_EQ(store->OpenItem(id), nullptr);
  // The name is free again but the id is not, so the new item gets the next one.
  EXPECT_EQ(store->AddNamedItem(u"gone", 1), id + 1);
  // The store's own items and ids it does not hold cannot be deleted.
  EXPECT_EQ(store->DeleteItem(2), 0);
  EXPECT_EQ(store->DeleteItem(3), 0);
  EXPECT_EQ(store->DeleteItem(99), 0);
  EXPECT_EQ(store->IdAt(-1), -1);
  EXPECT_EQ(store->IdAt(store->Count()), -1);
  EXPECT_EQ(store->OpenItem(-1), nullptr);
}

TEST_P(ContainerFileTest, TheStoresOwnItemsTakeNoWritesFromCallers) {
  auto store = OpenStore();
  std::unique_ptr<CStream> names = store->OpenItem(2);
  ASSERT_NE(names, nullptr);
  // An empty name table is just its magic and its count, four bytes each.
  EXPECT_EQ(names->GetSize(), 8);
  // Item 2 can be opened and read, but changing it through a stream would break the names the
  // store relies on, so the write reports 0.
  EXPECT_EQ(names->WriteAt(0, "xxxx", 4), 0);
  EXPECT_EQ(names->SetSize(0), 0);
  EXPECT_EQ(store->OpenItem(3)->WriteAt(0, "xxxx", 4), 0);
}

TEST_P(ContainerFileTest, AContiguousItemMovesWhenItOutgrowsItsRegion) {
  auto store = OpenStore();
  const int id = store->AddItem(1);
  const std::string start = Pattern(100, 2);
  ASSERT_EQ(WriteBytes(store.get(), id, 0, start), 100);
  std::unique_ptr<CStream> stream = store->OpenItem(id);
  ASSERT_EQ(stream->SetSize(5000), 1);
  ASSERT_EQ(store->Flush(), 1);
  // Index 2 is the first item added by a caller; indexes 0 and 1 belong to the store's own items.
  const RawEntry entry = Parse(FileBytes()).entries[2];
  // The region is allocated in whole pages: 5000 bytes take 8192.
  EXPECT_EQ(entry.allocated, 8192);
  EXPECT_EQ(entry.size, 5000);
  EXPECT_LT(entry.location, 0);
  // The move has to carry the first 100 bytes along and zero the rest up to 5000.
  EXPECT_TRUE(SameBytes(ReadAll(store.get(), id), start + std::string(4900, '\0')));
  // A smaller size keeps the allocation; growing again reads zeros, not the old bytes.
  ASSERT_EQ(stream->SetSize(10), 1);
  // Bytes 10 to 99 held the pattern before the shrink and lie within the kept allocation, so
  // growing has to clear them.
  ASSERT_EQ(stream->SetSize(200), 1);
  EXPECT_TRUE(SameBytes(ReadAll(store.get(), id), start.substr(0, 10) + std::string(190, '\0')));
}

TEST_P(ContainerFileTest, TheDirectoryTakesEightKilobytesFromItsHundredAndTwentyNinthEntry) {
  auto store = OpenStore();
  // Together with the store's own two items this makes 128 entries of 32 bytes, which fill 4096
  // bytes exactly. The next entry would need 4128, and the directory doubles.
  for (int i = 0; i < 126; ++i) store->AddItem(1);
  ASSERT_EQ(store->Flush(), 1);
  RawContainer raw = Parse(FileBytes());
  EXPECT_EQ(raw.count, 128);
  EXPECT_EQ(raw.dirSize, 4096);
  store->AddItem(0);
  ASSERT_EQ(store->Flush(), 1);
  raw = Parse(FileBytes());
  EXPECT_EQ(raw.count, 129);
  EXPECT_EQ(raw.dirSize, 8192);
  // The larger directory starts at a multiple of its own size.
  EXPECT_EQ(raw.dirOffset % 8192, 0);
}

TEST_P(ContainerFileTest, AWritePastTheEndFillsTheGapWithZeros) {
  auto store = OpenStore();
  for (int contiguous : {1, 0}) {
    const int id = store->AddItem(contiguous);
    ASSERT_EQ(WriteBytes(store.get(), id, 1000, "0123456789"), 10);
    std::unique_ptr<CStream> stream = store->OpenItem(id);
    EXPECT_EQ(stream->GetSize(), 1010);
    // Filled with 'x', so the zeros expected in the gap can only have come from the read.
    std::string buffer(2000, 'x');
    // Asks for more than the item holds: 1010 of 2000 bytes are delivered.
    EXPECT_EQ(stream->ReadAt(0, buffer.data(), 2000), 1010);
    EXPECT_TRUE(SameBytes(buffer.substr(0, 1010), std::string(1000, '\0') + "0123456789"));
    // Reading exactly at the end gives 0, which is how a reader sees the end.
    EXPECT_EQ(stream->ReadAt(1010, buffer.data(), 10), 0);
    // Positions: origin 2 counts from the item's end; a negative result is refused.
    EXPECT_EQ(stream->Seek(-10, SEEK_FROM_END), 1);
    EXPECT_EQ(stream->Tell(), 1000);
    // 1000 - 2000 is negative, so the seek is refused and the position stays at 1000.
    EXPECT_EQ(stream->Seek(-2000, SEEK_FROM_CURRENT), 0);
    EXPECT_EQ(stream->Tell(), 1000);
    EXPECT_EQ(stream->Read(buffer.data(), 4), 4);
    EXPECT_EQ(buffer.substr(0, 4), "0123");
    // An item's stream is handed out open and belongs to its store, so it can be neither opened on
    // a path nor closed by its user.
    EXPECT_EQ(stream->Open(u"/x", OPEN_READ), 0);
    EXPECT_EQ(stream->Close(), 0);
  }
}

TEST_P(ContainerFileTest, AReadOnlyOpenChangesNothingOnDisk) {
  {
    auto store = OpenStore();
    ASSERT_EQ(WriteBytes(store.get(), store->AddNamedItem(u"a", 0), 0, Pattern(300000, 3)), 300000);
  }
  const std::string before = FileBytes();
  const int64_t modified = m_fs.Stat("/s.dat").modifiedNs;
  // Resizes are counted along with writes, since changing the length alters the file too.
  const int64_t writes = m_fs.CallCount(FsCall::kWrite) + m_fs.CallCount(FsCall::kResize);
  auto store = OpenStore(OPEN_READ);
  EXPECT_TRUE(SameBytes(ReadAll(store.get(), 4), Pattern(300000, 3)));
  EXPECT_EQ(store->AddItem(1), -1);
  EXPECT_EQ(store->AddNamedItem(u"b", 1), -1);
  EXPECT_EQ(store->AddNamedItem(u"A", 1), 4);  // an existing name is still found
  EXPECT_EQ(store->DeleteItem(4), 0);
  // The stream itself opens in a read-only store, so this is the refused write's 0 and not the -1
  // of a missing item.
  EXPECT_EQ(WriteBytes(store.get(), 4, 0, "x"), 0);
  EXPECT_EQ(store->OpenItem(4)->SetSize(1), 0);
  // With nothing to write, flushing and closing a read-only store succeed.
  EXPECT_EQ(store->Flush(), 1);
  EXPECT_EQ(store->Close(), 1);
  EXPECT_EQ(m_fs.CallCount(FsCall::kWrite) + m_fs.CallCount(FsCall::kResize), writes);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(m_fs.Stat("/s.dat").modifiedNs, modified);
  // Flags that would write or empty the file are refused before it is touched.
  for (int flags : {OPEN_CREATE | OPEN_READWRITE, OPEN_WRITE, 0}) EXPECT_EQ(store->Open(kPath, flags), 0) << flags;
  EXPECT_EQ(FileBytes(), before);
}

TEST_P(ContainerFileTest, AStreamThatOutlivesItsOpenOrItsStoreReportsClosed) {
  auto store = OpenStore();
  const int id = store->AddItem(0);
  std::unique_ptr<CStream> stream = store->OpenItem(id);
  ASSERT_EQ(stream->WriteAt(0, "abc", 3), 3);
  EXPECT_EQ(store->Close(), 1);
  EXPECT_EQ(store->Close(), 1);  // closing a closed store does nothing
  EXPECT_FALSE(stream->IsOpen());
  EXPECT_EQ(store->Count(), 0);
  EXPECT_EQ(store->IdAt(0), -1);
  EXPECT_EQ(store->AddItem(1), -1);
  EXPECT_EQ(store->Flush(), 0);
  EXPECT_EQ(store->TotalSize(), 0);
  EXPECT_EQ(store->OpenItem(id), nullptr);
  // The same store object is opened again, so a stream could be mistaken for a current one if it
  // checked no more than its id.
  ASSERT_EQ(store->Open(kPath, OPEN_READWRITE), 1);
  EXPECT_FALSE(stream->IsOpen());  // the item is there again, but this stream was of the last open
  std::unique_ptr<CStream> again = store->OpenItem(id);
  ASSERT_EQ(store->Open(kPath, OPEN_READ), 1);  // an open store is closed first
  EXPECT_FALSE(again->IsOpen());
  EXPECT_TRUE(SameBytes(ReadAll(store.get(), id), "abc"));
  std::unique_ptr<CStream> last = store->OpenItem(id);
  // The stream outlives the store object here, so the calls below have to answer without reaching
  // into it.
  store.reset();
  EXPECT_FALSE(last->IsOpen());
  char byte;
  EXPECT_EQ(last->ReadAt(0, &byte, 1), 0);
  // Seeking from the end needs the item's size, which a closed stream does not have.
  EXPECT_EQ(last->Seek(0, SEEK_FROM_END), 0);
}

TEST_P(ContainerFileTest, ExportCopiesTheOpenStoreWithWhatIsNotYetFlushed) {
  auto store = OpenStore();
  const int id = store->AddNamedItem(u"data", 0);
  // Left unflushed on purpose: the copy must include bytes that the directory in the file does not
  // yet describe.
  ASSERT_EQ(WriteBytes(store.get(), id, 0, Pattern(200000, 4)), 200000);
  m_fs.PutFolder("/out");
  ASSERT_TRUE(store->ExportToFile(u"/out/copy.dat"));
  auto copy = NewStore();
  ASSERT_EQ(copy->Open(u"/out/copy.dat", OPEN_READ), 1);
  EXPECT_TRUE(SameBytes(ReadAll(copy.get(), copy->IdOfName(u"DATA")), Pattern(200000, 4)));
  EXPECT_EQ(copy->TotalSize(), store->TotalSize());
  store->Close();
  EXPECT_FALSE(store->ExportToFile(u"/out/closed.dat"));
  // An export from a closed store must fail before it creates its target.
  EXPECT_FALSE(m_fs.Exists("/out/closed.dat"));
}

TEST_P(ContainerFileTest, AReadTheFileCannotServeReturnsWhatWasDelivered) {
  {
    auto store = OpenStore();
    // The contiguous item is added first and becomes id 4, the extent item id 5; the loop below
    // depends on that order.
    for (int contiguous : {1, 0}) {
      ASSERT_EQ(WriteBytes(store.get(), store->AddItem(contiguous), 0, Pattern(200000, 5)), 200000);
    }
  }
  auto store = OpenStore(OPEN_READ);
  for (int id : {4, 5}) {
    std::unique_ptr<CStream> stream = store->OpenItem(id);
    std::string buffer(200000, '\0');
    m_fs.FailCallsFrom(FsCall::kRead, id == 4 ? 1 : 2);  // the extent item reads extent by extent
    const int got = stream->ReadAt(0, buffer.data(), 200000);
    // The fault is lifted before the checks, so the next item starts from a working file system.
    m_fs.ClearFaults();
    EXPECT_LT(got, 200000) << "item " << id;
    EXPECT_GE(got, 0);
    // Only the part reported as delivered is compared; the rest of the buffer means nothing after
    // a short read.
    EXPECT_TRUE(
        SameBytes(buffer.substr(0, static_cast<size_t>(got)), Pattern(200000, 5).substr(0, static_cast<size_t>(got))));
    // ReadAt moves the stream's position, and by what was delivered rather than by what was asked
    // for.
    EXPECT_EQ(stream->Tell(), got);
  }
}

TEST_P(ContainerFileTest, AFailedExportLeavesNoFile) {
  auto store = OpenStore();
  ASSERT_EQ(WriteBytes(store.get(), store->AddItem(0), 0, Pattern(300000, 6)), 300000);
  // Flushed first, so the write that fails below belongs to the export and not to pending changes
  // of the store.
  ASSERT_EQ(store->Flush(), 1);
  m_fs.PutFolder("/out");
  m_fs.FailCall(FsCall::kWrite, 2);
  EXPECT_FALSE(store->ExportToFile(u"/out/copy.dat"));
  // Neither a partial copy nor a temporary file may remain in the folder.
  EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/out/", "/s.dat"}));
}

// ---- The model test: random operations against an in-memory model, with reopens.

struct ModelItem {
  std::string bytes;
  // Empty for an item added without a name; such items are then compared by id alone.
  CString name;
};

// Compares the live items and their bytes and names with the model. A failed ASSERT leaves this
// function only, so the calling test runs on.
void ExpectStoreMatches(CItemStore* store, const std::map<int, ModelItem>& model, int step) {
  int live = 0;
  for (int i = 0; i < store->Count(); ++i) live += store->IdAt(i) > 0 ? 1 : 0;
  // Deleted entries report -1 and are not counted; the 2 stands for the store's own items, which
  // the model does not hold.
  EXPECT_EQ(live, static_cast<int>(model.size()) + 2) << "step " << step;
  for (const auto& [id, item] : model) {
    ASSERT_TRUE(SameBytes(ReadAll(store, id), item.bytes)) << "item " << id << " step " << step;
    if (!item.name.IsEmpty()) {
      EXPECT_EQ(store->IdOfName(item.name), id) << "step " << step;
    }
  }
}

TEST_P(ContainerFileTest, RandomOperationsMatchAnInMemoryModel) {
  // A fixed seed for each kind, so a failing step number can be reached again by another run.
  std::mt19937 random(1000 + GetParam());
  auto store = OpenStore();
  std::map<int, ModelItem> model;
  int names = 0;
  // Needs a model that is not empty, as the remainder by zero is undefined. The first branch of
  // the loop sees to that.
  auto pick = [&]() { return std::next(model.begin(), static_cast<long>(random() % model.size())); };
  // Mixes small and large sizes, so that items stay within a page, cross pages and outgrow their
  // storage in one run.
  auto size = [&]() -> size_t {
    switch (random() % 4) {
      case 0: return random() % 100;
      case 1: return random() % 5000;
      case 2: return random() % 70000;
      default: return random() % 200000;
    }
  };
  for (int step = 0; step < 4000; ++step) {
    const unsigned op = random() % 100;
    // Below two items the step becomes an addition whatever was drawn. The other branches
    // therefore have an item to pick, and a deletion leaves at least one.
    if (op < 15 || model.size() < 2) {
      const int contiguous = static_cast<int>(random() % 2);
      ModelItem item;
      int id;
      if (random() % 3 == 0) {
        item.name.Format(u"item %d", ++names);
        id = store->AddNamedItem(item.name, contiguous);
      } else {
        id = store->AddItem(contiguous);
      }
      ASSERT_GT(id, 3) << step;
      ASSERT_EQ(model.count(id), 0u);
      model[id] = item;
    } else if (op < 50) {
      auto it = pick();
      std::string& bytes = it->second.bytes;
      // Up to 9999 bytes past the end, so some of the writes leave a gap that must read as zeros.
      const size_t at = random() % (bytes.size() + 10000);
      const std::string data = Pattern(size(), static_cast<unsigned>(step));
      ASSERT_EQ(WriteBytes(store.get(), it->first, static_cast<int64_t>(at), data), static_cast<int>(data.size()))
          << step;
      // An empty write past the end does not grow the item, so the model must not grow either.
      if (!data.empty()) {
        if (bytes.size() < at + data.size()) bytes.resize(at + data.size(), '\0');
        bytes.replace(at, data.size(), data);
      }
    } else if (op < 60) {
      auto it = pick();
      // Either half the present size or growth by a random amount, which covers both keeping and
      // extending the allocation.
      const size_t newSize = random() % 2 ? it->second.bytes.size() / 2 : it->second.bytes.size() + size();
      ASSERT_EQ(store->OpenItem(it->first)->SetSize(static_cast<int64_t>(newSize)), 1) << step;
      it->second.bytes.resize(newSize, '\0');
    } else if (op < 78) {
      auto it = pick();
      const std::string& bytes = it->second.bytes;
      // The + 1 includes the end itself, where the read gives 0 and substr an empty string. One
      // position further substr would throw.
      const size_t at = random() % (bytes.size() + 1);
      std::string buffer(random() % 100000, '\0');
      const int got =
          store->OpenItem(it->first)->ReadAt(static_cast<int64_t>(at), buffer.data(), static_cast<int>(buffer.size()));
      // substr stops at the end of the model's bytes just as the read does, so short reads compare
      // equal without a special case.
      ASSERT_TRUE(
          SameBytes(std::string(buffer.data(), static_cast<size_t>(std::max(got, 0))), bytes.substr(at, buffer.size())))
          << step;
    } else if (op < 85) {
      auto it = pick();
      ASSERT_EQ(store->DeleteItem(it->first), 1) << step;
      model.erase(it);
    } else if (op < 98) {
      ASSERT_EQ(store->Flush(), 1) << step;
    } else {
      ASSERT_EQ(store->Close(), 1) << step;
      // Built as a new object, so nothing but the file can carry state over the reopen.
      store = OpenStore();
      ExpectStoreMatches(store.get(), model, step);
      CString problem;
      ASSERT_TRUE(static_cast<CContainerFile*>(store.get())->Check(&problem)) << problem << " step " << step;
    }
  }
  // Compared once with changes still unflushed and once more after the close, from a read-only
  // open.
  ExpectStoreMatches(store.get(), model, -1);
  ASSERT_EQ(store->Close(), 1);
  store = OpenStore(OPEN_READ);
  ExpectStoreMatches(store.get(), model, -1);
}

// ---- Crashes, full disks and failing calls.

// The items of a store as a map id -> bytes.
std::map<int, std::string> Contents(CItemStore* store) {
  std::map<int, std::string> contents;
  for (int i = 0; i < store->Count(); ++i) {
    const int id = store->IdAt(i);
    // Leaves out deleted entries, which report -1, and the store's own items 2 and 3.
    if (id > 3) contents[id] = ReadAll(store, id);
  }
  return contents;
}

::testing::AssertionResult SameContents(const std::map<int, std::string>& actual,
                                        const std::map<int, std::string>& expected) {
  for (const auto& [id, bytes] : expected) {
    auto it = actual.find(id);
    if (it == actual.end()) return ::testing::AssertionFailure() << "item " << id << " missing";
    if (auto same = SameBytes(it->second, bytes); !same) return same << " in item " << id;
  }
  // The loop has found all that was expected, so a different size here means surplus items.
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << actual.size() << " items, not " << expected.size();
  }
  return ::testing::AssertionSuccess();
}

// A store with items of both kinds, flushed.
std::map<int, std::string> FillAndFlush(CItemStore* store) {
  // On a new file these are ids 4 to 9 with 1000, 61000 and so on up to 301000 bytes; i % 2 is the
  // contiguous flag. Later tests name ids 4 to 6 and these sizes directly.
  for (int i = 0; i < 6; ++i) {
    CString name;
    name.Format(u"flushed %d", i);
    const int id = store->AddNamedItem(name, i % 2);
    EXPECT_EQ(WriteBytes(store, id, 0, Pattern(static_cast<size_t>(1000 + 60000 * i), static_cast<unsigned>(i))),
              1000 + 60000 * i);
  }
  EXPECT_EQ(store->Flush(), 1);
  return Contents(store);
}

// What a store does after its flush: new items, growth that moves flushed items and turns
// their tails into blocks, a deletion and more names. Stops at the first failure.
void ChangeAfterFlush(
    CItemStore* store, const std::function<void()>& afterEach = [] {}) {
  std::unique_ptr<CStream> first = store->OpenItem(4);  // contiguous, 1000 bytes
  std::unique_ptr<CStream> tail = store->OpenItem(5);   // extents, 61000 bytes
  // Held as a list of functions so that the loop below can stop at the first failure and call
  // afterEach between the changes.
  const std::vector<std::function<bool()>> steps = {
      [&] { return first->SetSize(9000) == 1; },
      [&] { return tail->SetSize(200000) == 1; },
      [&] { return store->DeleteItem(6) == 1; },
      [&] {
        // Calls afterEach itself after each of its eight items, in addition to the call the outer
        // loop makes when the step is done.
        for (int i = 0; i < 8; ++i) {
          CString name;
          name.Format(u"after %d", i);
          const int id = store->AddNamedItem(name, i % 2);
          if (id < 0 || WriteBytes(store, id, 0, Pattern(70000, 100 + static_cast<unsigned>(i))) != 70000) return false;
          afterEach();
        }
        return true;
      },
      [&] { return WriteBytes(store, store->AddItem(0), 0, Pattern(500000, 9)) == 500000; },
  };
  for (const auto& step : steps) {
    if (!step()) return;
    afterEach();
  }
}

TEST_P(ContainerFileTest, ACopyTakenAtAnyMomentAfterAFlushHoldsEveryFlushedItem) {
  // A copy of the file's bytes is what a kill -9 leaves: every write made so far, and no more.
  auto store = OpenStore();
  const std::map<int, std::string> flushed = FillAndFlush(store.get());
  int copies = 0;
  ChangeAfterFlush(store.get(), [&] {
    // The store is still open and has not flushed again, so the copy catches its file in the
    // middle of the changes.
    m_fs.PutFile("/copy.dat", FileBytes());
    ++copies;
    auto copy = NewStore();
    ASSERT_EQ(copy->Open(u"/copy.dat", OPEN_READ), 1) << copy->status().Text();
    EXPECT_TRUE(SameContents(Contents(copy.get()), flushed)) << "copy " << copies;
    // The fourth item filled in, so 4 + 3.
    EXPECT_EQ(copy->IdOfName(u"flushed 3"), 7);
    CString problem;
    EXPECT_TRUE(static_cast<CContainerFile*>(copy.get())->Check(&problem)) << problem;
  });
  // Five steps plus the eight calls inside the fourth. A step that failed would end the changes
  // quietly and skip copies, which this count brings to light.
  EXPECT_EQ(copies, 13);
}

TEST_P(ContainerFileTest, ACrashKeepsWhatTheLastFlushWroteAndTheStoreWorksOn) {
  auto store = OpenStore(OPEN_READWRITE | OPEN_COMMIT);
  const std::map<int, std::string> flushed = FillAndFlush(store.get());
  ChangeAfterFlush(store.get());
  m_fs.Crash();
  // Destroyed before the next open: a plain assignment would open the new store first and destroy
  // the old one after it. Whatever the old one does on its way out must not bring unflushed
  // changes into the file.
  store.reset();
  store = OpenStore(OPEN_READWRITE | OPEN_COMMIT);
  EXPECT_TRUE(SameContents(Contents(store.get()), flushed));
  EXPECT_EQ(store->IdOfName(u"after 0"), -1);
  ChangeAfterFlush(store.get());
  // Taken while the store is open and unflushed, so the reopened file is measured against what the
  // store itself showed.
  const std::map<int, std::string> second = Contents(store.get());
  EXPECT_EQ(store->Close(), 1);
  store = OpenStore();
  EXPECT_TRUE(SameContents(Contents(store.get()), second));
}

TEST_P(ContainerFileTest, AFullDiskFailsWritesAndFlushesAndKeepsTheLastFlush) {
  auto store = OpenStore(OPEN_READWRITE | OPEN_COMMIT);
  const std::map<int, std::string> flushed = FillAndFlush(store.get());
  const std::string onDisk = FileBytes();
  // Leaves room for three more blocks, so the disk fills up within a few items and not at the
  // first write.
  m_fs.SetCapacity(m_fs.UsedBytes() + 3 * kBlock);
  bool failed = false;
  // The limit of 40 only keeps a store that reports no failure from looping on; one that does ends
  // the loop itself.
  for (int i = 0; i < 40 && !failed; ++i) {
    const int id = store->AddItem(i % 2);
    failed = id < 0 || WriteBytes(store.get(), id, 0, Pattern(100000, 7)) != 100000;
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(store->AddItem(1), -1);  // the failure is remembered
  EXPECT_EQ(store->Flush(), 0);
  EXPECT_EQ(store->Close(), 0);
  // The first three pages hold what the last flush relies on, so a flush that failed must not have
  // touched them.
  EXPECT_TRUE(SameBytes(FileBytes().substr(0, 3 * kPage), onDisk.substr(0, 3 * kPage)));  // header and bitmaps
  m_fs.Heal();
  store = OpenStore();
  EXPECT_TRUE(SameContents(Contents(store.get()), flushed));
  // With space available again, the reopened store takes and keeps new work.
  ASSERT_EQ(WriteBytes(store.get(), store->AddItem(0), 0, Pattern(100000, 8)), 100000);
  EXPECT_EQ(store->Close(), 1);
}

TEST_P(ContainerFileTest, InjectedFailuresAreReportedAndTheLastFlushSurvives) {
  const orvi::test::NamedFault faults[] = {
      {"first write", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kWrite, 1); }},
      {"tenth write", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kWrite, 10); }},
      {"every write", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kWrite, 1); }},
      {"resize", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kResize, 1); }},
      {"sync", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kSync, 1); }},
  };
  for (const auto& fault : faults) {
    // Without the crash the reopened file shows whatever writes got through; with it, unsynced
    // ones are gone as well.
    for (bool crash : {false, true}) {
      // Makes the file anew for each combination, so ids start at 4 again and no damage is carried
      // over.
      ASSERT_TRUE(CreateItemStoreFile(GetParam(), kPath));
      auto store = OpenStore(OPEN_READWRITE | OPEN_COMMIT);
      const std::map<int, std::string> flushed = FillAndFlush(store.get());
      // Armed after the flush, so the faults hit the changes and not the items they are measured
      // against.
      fault.arm(m_fs);
      ChangeAfterFlush(store.get());
      // Fails even for a fault that strikes once: an earlier failure sticks to the store until it
      // is opened again.
      EXPECT_EQ(store->Flush(), 0) << fault.name;
      EXPECT_EQ(store->Close(), 0) << fault.name;
      m_fs.Heal();
      if (crash) m_fs.Crash();
      store = OpenStore();
      ASSERT_TRUE(store->IsOpen()) << fault.name;
      // Without a crash, items the failed flush did not reach are as flushed; with one,
      // everything is.
      std::map<int, std::string> now = Contents(store.get());
      for (const auto& [id, bytes] : flushed) {
        // Items 4, 5 and 6 are the ones ChangeAfterFlush grows or deletes, so without a crash only
        // 7 to 9 have a fixed expected content. A missing id makes now[id] an empty string, which
        // then fails the comparison.
        if (crash || id > 6) {
          EXPECT_TRUE(SameBytes(now[id], bytes)) << fault.name << " item " << id;
        }
      }
      if (crash) {
        EXPECT_TRUE(SameContents(now, flushed)) << fault.name;
      }
      CString problem;
      EXPECT_TRUE(static_cast<CContainerFile*>(store.get())->Check(&problem)) << fault.name << ": " << problem;
      ASSERT_EQ(WriteBytes(store.get(), store->AddItem(1), 0, "more"), 4) << fault.name;
      EXPECT_EQ(store->Close(), 1) << fault.name;
    }
  }
}

// ---- Damaged and crafted files.

struct Crafted {
  const char* name;
  // raw describes the undamaged file, so a case can find its offsets there whatever it is about to
  // overwrite.
  void (*apply)(std::string* file, const RawContainer& raw);
};

// No bounds check: the four bytes at at must lie inside the file.
void Put32(std::string* file, int64_t at, uint32_t v) { orvi::StoreLE32(file->data() + at, v); }
void Put64(std::string* file, int64_t at, uint64_t v) { orvi::StoreLE64(file->data() + at, v); }
// Takes an index and not an id. In the file made for these cases 0 is the name table, 1 the extent
// map, and 2, 3 and 4 are ids 4, 5 and 6.
int64_t EntryAt(const RawContainer& raw, int index) { return raw.dirOffset + 32 * index; }
// Valid for contiguous entries, whose location is negative: -6 gives the start of page 6. Widening
// before the negation keeps large values from overflowing an int.
int64_t RegionOf(const RawEntry& e) { return -int64_t{e.location} * kPage; }

const Crafted kCrafted[] = {
    {"truncated to a page", [](std::string* f, const RawContainer&) { f->resize(kPage); }},
    {"truncated inside a block", [](std::string* f, const RawContainer&) { f->resize(f->size() - kPage); }},
    {"container magic wrong", [](std::string* f, const RawContainer&) { Put32(f, 40, 0xFEFF1111); }},
    {"entry count overflowing", [](std::string* f, const RawContainer&) { Put32(f, 60, 0x7FFFFFFF); }},
    {"entry count negative", [](std::string* f, const RawContainer&) { Put32(f, 60, 0x80000000); }},
    {"entry count past the directory", [](std::string* f, const RawContainer&) { Put32(f, 60, 200); }},
    {"directory past the end", [](std::string* f, const RawContainer&) { Put64(f, 64, 1 << 30); }},
    {"directory offset overflowing", [](std::string* f, const RawContainer&) { Put64(f, 64, INT64_MAX - 10); }},
    {"directory in free pages", [](std::string* f, const RawContainer&) { Put64(f, 64, 5 * kPage); }},
    {"last id below an item's", [](std::string* f, const RawContainer&) { Put32(f, 48, 4); }},
    {"an id twice", [](std::string* f, const RawContainer& r) { Put32(f, EntryAt(r, 3), 4); }},
    {"size above allocation",
     [](std::string* f, const RawContainer& r) {
       // One byte more than allocated is the smallest size that must be refused.
       Put64(f, EntryAt(r, 2) + 8, static_cast<uint64_t>(r.entries[2].allocated) + 1);
     }},
    {"extent item's size above its extents",
     [](std::string* f, const RawContainer& r) {
       Put64(f, EntryAt(r, 3) + 8, static_cast<uint64_t>(r.entries[3].allocated) + 1);
     }},
    {"negative size", [](std::string* f, const RawContainer& r) { Put64(f, EntryAt(r, 2) + 8, UINT64_MAX); }},
    {"location past the file",
     [](std::string* f, const RawContainer& r) { Put32(f, EntryAt(r, 2) + 16, static_cast<uint32_t>(-100000)); }},
    {"location INT_MIN", [](std::string* f, const RawContainer& r) { Put32(f, EntryAt(r, 2) + 16, 0x80000000u); }},
    {"region over the header page",
     [](std::string* f, const RawContainer& r) {
       // Location 0 would put the region at page 0, where the header is.
       Put32(f, EntryAt(r, 2) + 16, 0);
       Put64(f, EntryAt(r, 2) + 24, 0);
     }},
    {"two items in one region",
     [](std::string* f, const RawContainer& r) {
       // Gives index 4 the location of index 2; both are contiguous items, so their regions now
       // overlap.
       Put32(f, EntryAt(r, 4) + 16, static_cast<uint32_t>(r.entries[2].location));
     }},
    {"extent record out of range", [](std::string* f, const RawContainer& r) { Put32(f, EntryAt(r, 3) + 16, 99); }},
    {"extent record of another item", [](std::string* f, const RawContainer& r) { Put32(f, EntryAt(r, 3) + 16, 2); }},
    {"name table count lying",
     [](std::string* f, const RawContainer& r) { Put32(f, RegionOf(r.entries[0]) + 4, 1000); }},
    {"name without its zero",
     [](std::string* f, const RawContainer& r) {
       // Four bytes are written at steps of two, so the writes overlap and cover 121 units from
       // byte 8 of the table with the letter A, leaving no zero where the name should end.
       for (int u = 0; u < 120; ++u) Put32(f, RegionOf(r.entries[0]) + 8 + 2 * u, 0x00410041);
     }},
    {"name table magic wrong", [](std::string* f, const RawContainer& r) { Put32(f, RegionOf(r.entries[0]), 0); }},
    {"name table is an extent item", [](std::string* f, const RawContainer&) { Put32(f, 52, 5); }},
    {"extent map magic wrong",
     [](std::string* f, const RawContainer& r) { Put32(f, RegionOf(r.entries[1]), 0xFEFF3333); }},
    {"extent map counts lying",
     [](std::string* f, const RawContainer& r) { Put32(f, RegionOf(r.entries[1]) + 16, 0x0FFFFFFF); }},
    {"extent past the file",
     [](std::string* f, const RawContainer& r) { Put32(f, RegionOf(r.entries[1]) + 20, 0x100000); }},
    {"item's pages marked free",
     [](std::string* f, const RawContainer& r) {
       // The bitmap starts at the file's second page and holds one bit per page, highest bit
       // first: page 10 is bit 0x20 of byte 1. Clearing it marks a page in use as free.
       const int64_t page = RegionOf(r.entries[2]) / kPage;
       (*f)[static_cast<size_t>(kPage + page / 8)] &= static_cast<char>(~(0x80 >> (page % 8)));
     }},
};

TEST_P(ContainerFileTest, DamagedAndCraftedFilesFailToOpenAndStayUntouched) {
  {
    auto store = OpenStore();
    ASSERT_EQ(WriteBytes(store.get(), store->AddNamedItem(u"first", 1), 0, Pattern(3000, 1)), 3000);     // id 4
    ASSERT_EQ(WriteBytes(store.get(), store->AddNamedItem(u"second", 0), 0, Pattern(20000, 2)), 20000);  // id 5
    ASSERT_EQ(WriteBytes(store.get(), store->AddItem(1), 0, Pattern(100, 3)), 100);                      // id 6
  }
  const std::string sound = FileBytes();
  const RawContainer raw = Parse(sound);
  // The two own items and the three added here. The cases index entries up to 4, so fewer would
  // read past the vector.
  ASSERT_EQ(raw.entries.size(), 5u);
  for (const Crafted& crafted : kCrafted) {
    std::string bytes = sound;
    crafted.apply(&bytes, raw);
    m_fs.PutFile("/bad.dat", bytes);
    // Opening for writing is tried as well, since that is where a store could be tempted to repair
    // the file.
    for (int flags : {OPEN_READ, OPEN_READWRITE}) {
      auto store = NewStore();
      EXPECT_EQ(store->Open(u"/bad.dat", flags), 0) << crafted.name;
      EXPECT_FALSE(store->status().Text().IsEmpty()) << crafted.name;
      EXPECT_EQ(store->IsOpen(), 0);
      EXPECT_EQ(store->Count(), 0);
    }
    // Compared after both opens, so neither attempt may have changed a byte.
    EXPECT_EQ(m_fs.GetFile("/bad.dat"), bytes) << crafted.name;
    // A failed open must not leave its file handle behind.
    EXPECT_EQ(m_fs.OpenHandleCount(), 0) << crafted.name;
    EXPECT_FALSE(CheckContainerFile(u"/bad.dat", GetParam(), nullptr)) << crafted.name;
  }
  EXPECT_TRUE(CheckContainerFile(kPath, GetParam(), nullptr));
}

TEST_P(ContainerFileTest, NamesOfIdsTheDirectoryDoesNotHoldAreDroppedForGood) {
  // What a kill left in files of earlier versions, between the directory written in place and
  // the header: the header's entry count leaves out the last entry, which the name table names.
  {
    auto store = OpenStore();
    ASSERT_EQ(WriteBytes(store.get(), store->AddNamedItem(u"kept", 1), 0, "k"), 1);    // id 4
    ASSERT_EQ(WriteBytes(store.get(), store->AddNamedItem(u"orphan", 1), 0, "o"), 1);  // id 5
  }
  std::string bytes = FileBytes();
  // Lowers the entry count from 4 to 3: the own items and "kept" remain, while "orphan" is still
  // in the name table.
  Put32(&bytes, 60, 3);
  m_fs.PutFile("/s.dat", bytes);
  CString problem;
  EXPECT_TRUE(CheckContainerFile(kPath, GetParam(), &problem)) << problem;
  auto store = OpenStore();
  EXPECT_EQ(store->IdOfName(u"orphan"), -1);
  EXPECT_EQ(store->ListNames(), std::vector<CString>{u"kept"});
  // The last id in the header is still 5, so numbering goes on from there although no entry holds
  // 5 any more.
  EXPECT_EQ(store->AddItem(1), 6);  // id 5 is not handed out again
  ASSERT_EQ(store->Close(), 1);
  // The next flush wrote the table without it.
  const RawContainer raw = Parse(FileBytes());
  // The table's count, four bytes in, is now 1: the dropped name is gone from the file and not
  // merely hidden at load.
  EXPECT_EQ(orvi::LoadLE32(reinterpret_cast<const uint8_t*>(FileBytes().data()) + RegionOf(raw.entries[0]) + 4), 1u);
}

// ---- Segmented files: old volumes.

TEST(ContainerFileVolumeTest, CreatingRemovesExactlyTheOldVolumes) {
  FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  // Volumes 01 and 02 follow on without a gap and are to be removed. 04 comes after the missing
  // 03, and the last two names are not volume names, so these three have to stay.
  for (const char* name : {"/s.dat", "/s.dat.s01", "/s.dat.s02", "/s.dat.s04", "/s.data", "/s.dat.bak"}) {
    fs.PutFile(name, "old");
  }
  ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_SEGMENTED, u"/s.dat"));
  EXPECT_EQ(fs.ListTree(), (std::vector<std::string>{"/s.dat", "/s.dat.bak", "/s.dat.s04", "/s.data"}));
}

TEST(ContainerFileRealFileTest, AReadOnlyOpenLeavesBytesAndModificationTimeAlone) {
  orvi::test::TempFolder folder;
  const std::string file = folder.Join("s.dat");
  const CString path = CString::FromUtf8(file);
  // Written as one kind and read below as all three, which works because the kinds share one file
  // format.
  ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_SEGMENTED, path));
  {
    auto store = NewItemStore(STORE_KIND_SEGMENTED);
    ASSERT_EQ(store->Open(path, OPEN_READWRITE | OPEN_COMMIT), 1);
    FillAndFlush(store.get());
  }
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(orvi::ReadWholeFile(orvi::GetFileSystem(), file, &bytes));
  usleep(20000);  // a write now would show in the modification time
  for (int kind : {STORE_KIND_SEGMENTED, STORE_KIND_CACHED_SEGMENTED, STORE_KIND_PLAIN}) {
    auto store = NewItemStore(kind);
    ASSERT_EQ(store->Open(path, OPEN_READ), 1);
    // The second item filled in has 1000 + 60000 bytes.
    EXPECT_EQ(ReadAll(store.get(), 5).size(), 61000u);
    EXPECT_EQ(store->Flush(), 1);
    EXPECT_EQ(store->Close(), 1);
  }
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // The seconds alone would miss a write that came within the same second, as the pause above is
  // just 20 ms.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  std::vector<uint8_t> again;
  ASSERT_TRUE(orvi::ReadWholeFile(orvi::GetFileSystem(), file, &again));
  EXPECT_TRUE(again == bytes);
}

TEST(ContainerFileVolumeTest, AStaleVolumeBesideAShortBaseFileNeverCostsAFlushedItem) {
  // A volume left by something else, beside a store whose base file is short of 4 GiB: the
  // segmented stream takes it as the store's continuation (and fills the base file up to
  // 4 GiB, sparsely, when it grows); the bitmaps of the base file still say what is in use, and
  // what they do not cover counts as used. Real files, as the growth is sparse there.
  for (int kind : {STORE_KIND_SEGMENTED, STORE_KIND_CACHED_SEGMENTED}) {
    orvi::test::TempFolder folder;
    const CString path = CString::FromUtf8(folder.Join("s.dat"));
    ASSERT_TRUE(CreateItemStoreFile(kind, path));
    std::map<int, std::string> flushed;
    {
      auto store = NewItemStore(kind);
      ASSERT_EQ(store->Open(path, OPEN_READWRITE), 1);
      flushed = FillAndFlush(store.get());
    }
    auto volume = orvi::GetFileSystem().Open(folder.Join("s.dat.s01"), orvi::OpenMode::kTruncate);
    // The stray volume is two blocks long and holds no data written by the store.
    ASSERT_TRUE(volume && volume->Resize(2 * kBlock) && volume->Close());
    auto store = NewItemStore(kind);
    if (!store->Open(path, OPEN_READWRITE)) continue;  // refusing it is as good
    EXPECT_TRUE(SameContents(Contents(store.get()), flushed));
    // About a megabyte of new items forces the store to find fresh storage. What the writes return
    // is not looked at, since the flushed items are what must survive.
    for (int i = 0; i < 10; ++i) WriteBytes(store.get(), store->AddItem(i % 2), 0, Pattern(100000, 50));
    EXPECT_EQ(store->Close(), 1);
    ASSERT_EQ(store->Open(path, OPEN_READ), 1);
    std::map<int, std::string> now = Contents(store.get());
    // The new items are in the map too, so the flushed ones are compared one by one and not with
    // SameContents.
    for (const auto& [id, bytes] : flushed) EXPECT_TRUE(SameBytes(now[id], bytes)) << "kind " << kind << " item " << id;
    CString problem;
    EXPECT_TRUE(static_cast<CContainerFile*>(store.get())->Check(&problem)) << problem;
  }
}

// ---- A real kill.

// The child: rounds of named items of both kinds, each round flushed and reported on the pipe
// (its number), then changes that are never flushed: flushed items grown (contiguous ones
// move, extent tails turn into blocks), deleted, new items written over and over; a second
// report says that has begun. It runs until it is killed.
[[noreturn]] void WriteFlushAndKeepWriting(int kind, const CString& path, int report) {
  auto store = NewItemStore(kind);
  store->SetPageCacheSize(32 * 4096);
  // The child leaves through _exit, which skips the exit handlers it inherited from the test
  // process; the different codes show where it gave up.
  if (!store->Open(path, OPEN_READWRITE)) _exit(2);
  // A char, because its one byte is what goes down the pipe: 0, 1 and 2.
  for (char round = 0; round < 3; ++round) {
    for (int i = 0; i < 10; ++i) {
      CString name;
      name.Format(u"round %d item %d", round, i);
      const int id = store->AddNamedItem(name, i % 2);
      const size_t size = static_cast<size_t>(500 + 37000 * i);
      if (WriteBytes(store.get(), id, 0, Pattern(size, static_cast<unsigned>(id))) != static_cast<int>(size)) _exit(3);
    }
    // Reported only after the flush has succeeded, so a byte the parent has read stands for a
    // round that must survive.
    if (!store->Flush() || write(report, &round, 1) != 1) _exit(4);
  }
  // Ids 4, 7 and so on up to 31. The largest flushed item has 333500 bytes, so 400000 is growth
  // for each of them.
  for (int id = 4; id < 34; id += 3) store->OpenItem(id)->SetSize(400000);
  // Not flushed, so the parent expects id 5 to be there again.
  store->DeleteItem(5);
  char busy = 'b';
  for (int i = 0;; ++i) {
    const int id = store->AddItem(i % 2);
    WriteBytes(store.get(), id, 0, Pattern(150000, 7));
    // Sent once four new items have been written, so the kill falls among unflushed work.
    if (i == 3 && write(report, &busy, 1) != 1) _exit(5);
    // Stops at about 3 GB of new items, should the kill not come.
    if (i > 20000) pause();
  }
}

TEST(ContainerFileKillTest, AKillAfterAFlushLosesNothingFlushedAndTheStoreWorksOn) {
  for (int kind : {STORE_KIND_SEGMENTED, STORE_KIND_CACHED_SEGMENTED, STORE_KIND_PLAIN}) {
    orvi::test::TempFolder folder;
    const CString path = CString::FromUtf8(folder.Join("s.dat"));
    ASSERT_TRUE(CreateItemStoreFile(kind, path));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      WriteFlushAndKeepWriting(kind, path, fds[1]);
    }
    // With the parent's writing end left open, the read below would not see the end of the pipe if
    // the child died early.
    close(fds[1]);
    std::string reports;
    char c;
    // Waits up to a minute for each report, so a stuck child fails the test rather than hanging
    // it.
    pollfd wait{fds[0], POLLIN, 0};
    while (reports.size() < 4 && poll(&wait, 1, 60000) == 1 && read(fds[0], &c, 1) == 1) reports += c;
    // Sent even when reports are missing, as waitpid would otherwise wait for a child that runs
    // on.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    // The length is spelled out because the first report is a zero byte, at which a plain literal
    // would end.
    ASSERT_EQ(reports, std::string("\0\1\2b", 4)) << "kind " << kind;
    // Shows that the child was still running when killed and had not left through one of its own
    // exits.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto store = NewItemStore(kind);
    ASSERT_EQ(store->Open(path, OPEN_READWRITE), 1) << store->status().Text();
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 10; ++i) {
        CString name;
        name.Format(u"round %d item %d", round, i);
        const int id = store->IdOfName(name);
        // Thirty items in order from id 4, including id 5, whose deletion was not flushed.
        ASSERT_EQ(id, 4 + 10 * round + i) << "kind " << kind;
        EXPECT_TRUE(SameBytes(ReadAll(store.get(), id),
                              Pattern(static_cast<size_t>(500 + 37000 * i), static_cast<unsigned>(id))))
            << "kind " << kind << " item " << id;
      }
    }
    CString problem;
    EXPECT_TRUE(static_cast<CContainerFile*>(store.get())->Check(&problem)) << problem;
    // The store takes new work, and keeps it.
    std::map<int, std::string> before = Contents(store.get());
    for (int i = 0; i < 10; ++i) {
      const int id = store->AddItem(i % 2);
      ASSERT_EQ(WriteBytes(store.get(), id, 0, Pattern(90000, static_cast<unsigned>(id))), 90000);
      // Extends what the killed store had left, so the final comparison covers old and new items
      // together.
      before[id] = Pattern(90000, static_cast<unsigned>(id));
    }
    ASSERT_EQ(store->Close(), 1);
    ASSERT_EQ(store->Open(path, OPEN_READ), 1);
    EXPECT_TRUE(SameContents(Contents(store.get()), before)) << "kind " << kind;
    EXPECT_TRUE(CheckContainerFile(path, kind, &problem)) << problem;
  }
}

// ---- Threads.

TEST(ContainerFileConcurrencyTest, ThreadsWritingTheirOwnItemsThroughOneStore) {
  FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_CACHED_SEGMENTED, u"/s.dat"));
  auto store = NewItemStore(STORE_KIND_CACHED_SEGMENTED);
  store->SetPageCacheSize(64 * 4096);
  ASSERT_EQ(store->Open(u"/s.dat", OPEN_READWRITE), 1);
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  // Sized before the threads start; each thread writes its own element, so the vector needs no
  // lock.
  std::vector<int> ids(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CString name;
      name.Format(u"thread %d", t);
      ids[t] = store->AddNamedItem(name, t % 2);
      // One stream per thread, whose position moves with each Write, so 60 pieces of 3000 bytes
      // line up to 180000.
      std::unique_ptr<CStream> stream = store->OpenItem(ids[t]);
      for (int i = 0; i < 60; ++i) {
        const std::string piece = Pattern(3000, static_cast<unsigned>(t * 100 + i));
        EXPECT_EQ(stream->Write(piece.data(), 3000), 3000);
        // Flushes after pieces 0, 20 and 40, while the other threads may be in the middle of their
        // writes.
        if (i % 20 == 0) {
          EXPECT_EQ(store->Flush(), 1);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(store->Close(), 1);
  ASSERT_EQ(store->Open(u"/s.dat", OPEN_READ), 1);
  for (int t = 0; t < kThreads; ++t) {
    std::string expected;
    // Rebuilds the pieces from the same seeds, so bytes that strayed into another thread's item or
    // arrived out of order are noticed.
    for (int i = 0; i < 60; ++i) expected += Pattern(3000, static_cast<unsigned>(t * 100 + i));
    CString name;
    name.Format(u"thread %d", t);
    EXPECT_TRUE(SameBytes(ReadAll(store.get(), store->IdOfName(name)), expected));
  }
}

}  // namespace
