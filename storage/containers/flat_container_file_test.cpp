/*
 * Checks CFlatContainerFile against golden files, an in-memory model, injected faults and a killed
 * process. Most tests share one store and one path, "/f", on a simulated file system: they create
 * and open the file, change items through streams, then flush or close and read everything back,
 * often after a reopen. Ids, directory indexes and sizes are written as plain numbers that follow
 * from the order of the additions, so adding or reordering steps shifts the later expectations.
 * The large-run and kill tests use a temporary folder instead, and the concurrency test sets up
 * its own simulated file system.
 */
#include "storage/containers/flat_container_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/containers/stdio_file_stream.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FaultFileSystem;
using orvi::test::FsCall;
using orvi::test::HexDump;
using orvi::test::NamedFault;
using orvi::test::ParseHexDump;
using orvi::test::ReadAll;
using orvi::test::ReadGoldenText;

constexpr int64_t kPage = PAGED_PAGE_SIZE;
// The tests count on a block being 0x20000 bytes: growing an item from 0x40000 to 0x50000 has to
// add one block, not more.
constexpr int64_t kBlock = PAGED_BLOCK_SIZE;

// The standard fixes the sequence mt19937 gives for a seed, so the same n and seed yield the same
// bytes in any run or process. Tests use this to build the expected contents again instead of
// keeping them, even across a fork.
std::string Pattern(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// True only when the full length was taken, so a short write counts as a failure. Pass at least
// one byte: a refused write returns 0, which equals the length of an empty string. The length goes
// through an int and has to fit in one.
bool WriteAll(CStream* stream, int64_t at, const std::string& bytes) {
  return stream->WriteAt(at, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

class FlatContainerTest : public orvi::test::WithFaultFileSystem {
 protected:
  // An ASSERT in a helper leaves only the helper, so a test carries on after a failure here and
  // its later checks fail as well.
  void CreateAndOpen(int flags = OPEN_READWRITE | OPEN_COMMIT) {
    ASSERT_EQ(CFlatContainerFile::Create(u"/f"), 1);
    ASSERT_EQ(m_store.Open(u"/f", flags), 1);
  }
  // Closing also closes every stream the store gave out, so a test has to call OpenItem again
  // afterwards. Ids stay valid across the reopen.
  void Reopen(int flags = OPEN_READWRITE | OPEN_COMMIT) {
    ASSERT_EQ(m_store.Close(), 1);
    ASSERT_EQ(m_store.Open(u"/f", flags), 1);
    ExpectSound();
  }
  void ExpectSound() {
    std::string problem;
    EXPECT_TRUE(m_store.CheckIntegrity(&problem)) << problem;
  }
  // Shows what has reached the file system, not what the store still holds in memory, so the tests
  // call it after Close. A missing file gives an empty string.
  std::string Bytes() { return m_fs.GetFile("/f").value_or(""); }
  // A snapshot taken at the call. A write or SetSize can change the layout, the allocation and the
  // runs, so tests fetch the entry again after each change.
  CFlatEntry Entry(int id) {
    CFlatEntry entry;
    EXPECT_TRUE(m_store.GetEntry(id, &entry)) << "id " << id;
    return entry;
  }

  // As a member of the derived class it is destroyed before the members of the base, so the file
  // system is still there when the store goes away.
  CFlatContainerFile m_store;
};

TEST_F(FlatContainerTest, CreateGivesTheGoldenFileAndTheFirstCallerIdIsThree) {
  const std::string golden = ReadGoldenText("new_flat_container_file.hexdump");
  ASSERT_FALSE(golden.empty());
  ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_FLAT, u"/f"));
  EXPECT_EQ(HexDump(Bytes()), golden);

  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_FLAT);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetKind(), STORE_KIND_FLAT);
  ASSERT_EQ(store->Open(u"/f", OPEN_READWRITE), 1);
  // A new file already has one entry, the store's own name table with id 2, so ids given to
  // callers start at 3.
  EXPECT_EQ(store->Count(), 1);
  EXPECT_EQ(store->IdAt(0), 2);
  EXPECT_EQ(store->AddItem(1), 3);
  EXPECT_EQ(store->TotalSize(), 0);
  EXPECT_FALSE(store->ExportToFile(u"/copy"));
}

// The golden file of a few items: made by the same steps byte for byte, read back, and
// written back unchanged when opened and closed.
TEST_F(FlatContainerTest, AFileWithItemsMatchesItsGoldenFile) {
  const std::string golden = ReadGoldenText("flat_container_with_items.hexdump");
  ASSERT_FALSE(golden.empty());
  CreateAndOpen();
  // The golden file fixes this order: directory index 0 is the name table, 1 is id 3, 2 is id 4, 3
  // is the deleted id 5 and 4 is id 6. The damage table further down addresses entries by these
  // indexes.
  ASSERT_EQ(m_store.AddNamedItem(u"text", 1), 3);
  ASSERT_TRUE(WriteAll(m_store.OpenItem(3).get(), 0, "hello, flat"));
  ASSERT_EQ(m_store.AddItem(0), 4);
  // One byte more than a block turns the item into a chain, which puts a run table into the golden
  // file.
  ASSERT_TRUE(WriteAll(m_store.OpenItem(4).get(), 0, std::string(kBlock + 1, '\xa5')));
  ASSERT_EQ(m_store.AddNamedItem(u"gone", 1), 5);
  ASSERT_EQ(m_store.DeleteItem(5), 1);
  ASSERT_EQ(m_store.AddItem(0), 6);
  ASSERT_TRUE(WriteAll(m_store.OpenItem(6).get(), 0, std::string(100, '6')));
  ExpectSound();
  ASSERT_EQ(m_store.Close(), 1);
  EXPECT_EQ(HexDump(Bytes()), golden);

  m_fs.PutFile("/g", ParseHexDump(golden));
  CFlatContainerFile store;
  ASSERT_EQ(store.Open(u"/g", OPEN_READWRITE), 1);
  EXPECT_EQ(store.IdOfName(u"TEXT"), 3);
  EXPECT_EQ(ReadAll(store.OpenItem(3).get()), "hello, flat");
  EXPECT_EQ(ReadAll(store.OpenItem(4).get()), std::string(kBlock + 1, '\xa5'));
  // Index 3 belonged to id 5. Deletion leaves the slot in place, so the items after it keep their
  // index and Count still includes it.
  EXPECT_EQ(store.IdAt(3), -1);
  EXPECT_EQ(store.Count(), 5);
  ASSERT_EQ(store.Close(), 1);
  EXPECT_EQ(HexDump(m_fs.GetFile("/g").value_or("")), golden);
}

TEST_F(FlatContainerTest, LayoutsGrowAsTheirKindSays) {
  CreateAndOpen();
  // The argument picks the growth rule: with 0 the item starts contiguous and may turn into a
  // chain, with 1 it stays in one region whatever its size.
  const int layout3 = m_store.AddItem(0);
  const int layout1 = m_store.AddItem(1);
  std::unique_ptr<CStream> chain = m_store.OpenItem(layout3);
  std::unique_ptr<CStream> contiguous = m_store.OpenItem(layout1);

  // Up to one big block a layout-3 item stays contiguous; one byte more makes it a chain of
  // one run of two blocks holding the moved bytes.
  const std::string first = Pattern(kBlock, 1);
  ASSERT_TRUE(WriteAll(chain.get(), 0, first));
  CFlatEntry e = Entry(layout3);
  EXPECT_EQ(e.layout, FLAT_LAYOUT_CONTIGUOUS_THEN_CHAIN);
  EXPECT_EQ(e.allocated, kBlock);
  ASSERT_TRUE(WriteAll(chain.get(), kBlock, "+"));
  e = Entry(layout3);
  EXPECT_EQ(e.layout, FLAT_LAYOUT_CHAIN);
  ASSERT_EQ(e.runs.size(), 1u);
  EXPECT_EQ(e.runs[0].blocks, 2);
  EXPECT_EQ(e.allocated, 2 * kBlock);
  EXPECT_EQ(ReadAll(chain.get()), first + "+");

  // Growing 0x40000 -> 0x50000 adds a second run of one block.
  ASSERT_EQ(chain->SetSize(0x40000), 1);
  // The size 0x40000 just fills the two blocks already held, so it adds nothing. 0x50000 needs
  // 0x10000 bytes more, which rounds up to one block and brings the allocation to 0x60000.
  ASSERT_EQ(chain->SetSize(0x50000), 1);
  e = Entry(layout3);
  ASSERT_EQ(e.runs.size(), 2u);
  EXPECT_EQ(e.runs[1].blocks, 1);
  EXPECT_EQ(e.runs[1].first, 0x40000);
  EXPECT_EQ(e.allocated, 0x60000);
  auto* chainStream = static_cast<CFlatContainerStream*>(chain.get());
  // The lookup takes an offset within the item and goes by allocation, not size: 0x3FFFF is the
  // last byte of the first run, 0x40000 the first byte of the second, and 0x5FFFF is still found
  // although the size is 0x50000. Past the allocation, first is -1.
  EXPECT_EQ(m_store.LocateRun(chainStream, 0x3FFFF).first, 0);
  EXPECT_EQ(m_store.LocateRun(chainStream, 0x40000).offset, e.runs[1].offset);
  EXPECT_EQ(m_store.LocateRun(chainStream, 0x5FFFF).first, 0x40000);
  EXPECT_EQ(m_store.LocateRun(chainStream, 0x60000).first, -1);
  uint8_t records[32];
  CPagedFile paged(std::make_unique<CStdioFileStream>());
  // The close puts the run table into the file, where the second reader can see it. It also closes
  // both streams, which is why the layout-1 item is opened again below.
  Reopen();
  ASSERT_EQ(paged.Open(u"/f", OPEN_READ), 1);
  // For a chain the entry's offset points to the run table, not to data. A record takes 16 bytes,
  // with the run's file offset at 0 and its block count at 8, so the count of the second run is at
  // 16 + 8 = 24.
  ASSERT_EQ(paged.Read(Entry(layout3).offset, records, 32), 32);
  EXPECT_EQ(orvi::LoadLE64(records), static_cast<uint64_t>(Entry(layout3).runs[0].offset));
  EXPECT_EQ(orvi::LoadLE32(records + 8), 2u);
  EXPECT_EQ(orvi::LoadLE32(records + 24), 1u);

  // A layout-1 item never becomes a chain.
  contiguous = m_store.OpenItem(layout1);
  ASSERT_EQ(contiguous->SetSize(0x50000), 1);
  e = Entry(layout1);
  EXPECT_EQ(e.layout, FLAT_LAYOUT_CONTIGUOUS);
  // Past one block a contiguous item is also allocated in whole blocks: 0x50000 rounds up to
  // three, 0x60000 bytes.
  EXPECT_EQ(e.allocated, 0x60000);
  EXPECT_TRUE(e.runs.empty());
  ExpectSound();
}

TEST_F(FlatContainerTest, TheRunTableMovesPastTwoHundredFiftySixRuns) {
  CreateAndOpen();
  const int id = m_store.AddItem(0);
  std::unique_ptr<CStream> stream = m_store.OpenItem(id);
  ASSERT_EQ(stream->SetSize(kBlock + 1), 1);
  // Each step asks for one byte more than is allocated, which adds one run, so 1 + 300 gives 301.
  // At 16 bytes a record, 256 runs fill a 4096-byte page, and the table then needs a larger
  // region.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(stream->SetSize(Entry(id).allocated + 1), 1) << i;
  CFlatEntry e = Entry(id);
  ASSERT_EQ(e.runs.size(), 301u);
  // Each run starts with its number; the bytes between read as zeros.
  for (size_t r = 0; r < e.runs.size(); ++r) {
    const std::string mark = std::to_string(r) + "|";
    ASSERT_TRUE(WriteAll(stream.get(), e.runs[r].first, mark));
  }
  Reopen();
  stream = m_store.OpenItem(id);
  e = Entry(id);
  ASSERT_EQ(e.runs.size(), 301u);
  for (size_t r = 0; r < e.runs.size(); ++r) {
    char buffer[8] = {};
    const std::string mark = std::to_string(r) + "|";
    // Reads one byte past the mark to see that a zero follows it. The last run is the exception:
    // its size was first + 1 and writing "300|" moved the end to first + 4, so nothing comes after
    // the mark.
    const int n = static_cast<int>(mark.size()) + (r + 1 < e.runs.size() ? 1 : 0);
    ASSERT_EQ(stream->ReadAt(e.runs[r].first, buffer, n), n);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)),
              std::string(mark + std::string(1, '\0')).substr(0, static_cast<size_t>(n)));
  }
  // A read across a run border gets both sides.
  char across[8];
  const int64_t border = e.runs[100].first;
  // Two bytes from the end of run 99, which were never written and read as zeros, then the four
  // bytes "100|" from the start of run 100.
  ASSERT_EQ(stream->ReadAt(border - 2, across, 6), 6);
  EXPECT_EQ(std::string(across, 6), std::string(2, '\0') + "100|");
}

TEST_F(FlatContainerTest, NamesAreUniqueIgnoringAsciiCaseOnly) {
  CreateAndOpen();
  const CString longest(u'n', MAX_ITEM_NAME_LENGTH);
  const CString tooLong(u'n', MAX_ITEM_NAME_LENGTH + 1);
  ASSERT_EQ(m_store.AddNamedItem(u"Book", 1), 3);
  EXPECT_EQ(m_store.AddNamedItem(u"bOOK", 0), -1);
  ASSERT_EQ(m_store.AddNamedItem(u"é", 0), 4);
  // Only ASCII letters are folded, so these two names differ and both are accepted.
  ASSERT_EQ(m_store.AddNamedItem(u"É", 0), 5);
  ASSERT_EQ(m_store.AddNamedItem(longest, 0), 6);
  EXPECT_EQ(m_store.AddNamedItem(tooLong, 0), -1);
  EXPECT_EQ(m_store.AddNamedItem(u"", 0), -1);
  // The explicit length of 3 keeps the embedded zero; without it the string would end after "a"
  // and be a valid name.
  EXPECT_EQ(m_store.AddNamedItem(CString(std::u16string(u"a\0b", 3)), 0), -1);
  // The name table and the four accepted items. A refused name leaves no entry behind and uses up
  // no id, as the next addition gets 7.
  EXPECT_EQ(m_store.Count(), 5);
  // The first pass checks the names held by the running store, the second the names read back from
  // the file. The reopen at the end of each pass leads into the next, and the last one means the
  // deletion below starts from loaded data.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(m_store.IdOfName(u"BOOK"), 3);
    EXPECT_EQ(m_store.IdOfName(u"é"), 4);
    EXPECT_EQ(m_store.IdOfName(u"É"), 5);
    EXPECT_EQ(m_store.IdOfName(longest), 6);
    EXPECT_EQ(m_store.IdOfName(tooLong), -1);
    EXPECT_EQ(m_store.NameOfId(3), u"Book");
    EXPECT_EQ(m_store.NameOfId(2), u"");
    EXPECT_EQ(m_store.ListNames(), (std::vector<CString>{u"Book", u"é", u"É", longest}));
    Reopen();
  }
  ASSERT_EQ(m_store.DeleteItem(3), 1);
  EXPECT_EQ(m_store.IdOfName(u"book"), -1);
  EXPECT_EQ(m_store.IdAt(1), -1);
  EXPECT_EQ(m_store.Count(), 5);
  // The deleted item's name is free again, but its id 3 is not: the new item gets the next number.
  EXPECT_EQ(m_store.AddNamedItem(u"book", 0), 7);
  Reopen();
  EXPECT_EQ(m_store.IdOfName(u"BOOK"), 7);
  // Names come in directory order, not sorted, so the new "book" is last.
  EXPECT_EQ(m_store.ListNames(), (std::vector<CString>{u"é", u"É", longest, u"book"}));
  // The store's own name table can be neither deleted nor written through a stream.
  EXPECT_EQ(m_store.DeleteItem(2), 0);
  std::unique_ptr<CStream> table = m_store.OpenItem(2);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->WriteAt(0, "x", 1), 0);
  EXPECT_EQ(table->SetSize(0), 0);
}

TEST_F(FlatContainerTest, StreamsFollowTheirItem) {
  CreateAndOpen();
  const int id = m_store.AddItem(1);
  const int other = m_store.AddItem(0);
  std::unique_ptr<CStream> stream = m_store.OpenItem(id);
  // Writing at 1000 in an empty item fills the gap with zeros and makes the size 1010. WriteAt
  // also moves the stream position to the end of the written bytes, as Tell shows.
  ASSERT_EQ(stream->WriteAt(1000, "0123456789", 10), 10);
  EXPECT_EQ(stream->GetSize(), 1010);
  EXPECT_EQ(stream->Tell(), 1010);
  std::string bytes(2000, 'x');
  EXPECT_EQ(stream->ReadAt(0, bytes.data(), 2000), 1010);
  EXPECT_EQ(bytes.substr(0, 1000), std::string(1000, '\0'));
  EXPECT_EQ(stream->ReadAt(1010, bytes.data(), 10), 0);
  ASSERT_EQ(stream->Seek(-4, SEEK_FROM_END), 1);
  char tail[4];
  EXPECT_EQ(stream->Read(tail, 4), 4);
  EXPECT_EQ(std::string(tail, 4), "6789");
  // 1010 - 2000 would be a position before the start, so the seek is refused.
  EXPECT_EQ(stream->Seek(-2000, SEEK_FROM_END), 0);

  // A smaller size keeps the allocation; growing again shows zeros, not the old bytes.
  ASSERT_EQ(stream->SetSize(1004), 1);
  EXPECT_EQ(Entry(id).allocated, 4096);
  ASSERT_EQ(stream->SetSize(1010), 1);
  // The cut at 1004 dropped "456789"; growing back to 1010 has to give six zeros there although
  // the region stayed the same.
  EXPECT_EQ(ReadAll(stream.get()), std::string(1000, '\0') + "0123" + std::string(6, '\0'));

  // Gone items and closed stores leave their streams closed.
  std::unique_ptr<CStream> second = m_store.OpenItem(other);
  ASSERT_EQ(m_store.DeleteItem(id), 1);
  EXPECT_EQ(stream->IsOpen(), 0);
  EXPECT_EQ(stream->Write("x", 1), 0);
  EXPECT_EQ(m_store.OpenItem(id), nullptr);
  EXPECT_EQ(m_store.OpenItem(-1), nullptr);
  // Deleting an item closes only the streams on that item.
  EXPECT_EQ(second->IsOpen(), 1);
  Reopen();
  EXPECT_EQ(second->IsOpen(), 0);
  EXPECT_EQ(second->GetSize(), 0);
  auto store = std::make_unique<CFlatContainerFile>();
  ASSERT_EQ(m_store.Close(), 1);
  ASSERT_EQ(store->Open(u"/f", OPEN_READWRITE), 1);
  std::unique_ptr<CStream> outlives = store->OpenItem(other);
  ASSERT_NE(outlives, nullptr);
  // Destroying the store has to close the streams it gave out, because this one is still used
  // below and must not reach into the freed store.
  store.reset();
  EXPECT_EQ(outlives->IsOpen(), 0);
  EXPECT_EQ(outlives->Read(tail, 1), 0);
}

// Bytes a moved item leaves behind are not given back before a flush, and a region that comes
// back to an item reads as zeros.
TEST_F(FlatContainerTest, ReusedRegionsReadAsZeros) {
  CreateAndOpen();
  const int a = m_store.AddItem(1);
  std::unique_ptr<CStream> first = m_store.OpenItem(a);
  ASSERT_TRUE(WriteAll(first.get(), 0, std::string(4000, 'a')));
  // The flush makes the first region part of the flushed state, so the move that follows may not
  // hand it out straight away.
  ASSERT_EQ(m_store.Flush(), 1);
  const int64_t oldRegion = Entry(a).offset;
  ASSERT_TRUE(WriteAll(first.get(), 4000, std::string(4000, 'b')));  // moves to 8192 bytes
  EXPECT_NE(Entry(a).offset, oldRegion);
  ASSERT_EQ(m_store.Flush(), 1);
  ASSERT_EQ(m_store.Flush(), 1);  // the old region is free from here on
  // Several one-page items are added to give one of them the chance to land on the freed page,
  // which may still hold the old 'a' bytes. SetSize alone stores no data, so leftovers would show
  // up in the read.
  for (int i = 0; i < 4; ++i) {
    const int b = m_store.AddItem(1);
    std::unique_ptr<CStream> second = m_store.OpenItem(b);
    ASSERT_EQ(second->SetSize(4000), 1);
    EXPECT_EQ(ReadAll(second.get()), std::string(4000, '\0'));
  }
  EXPECT_EQ(ReadAll(first.get()), std::string(4000, 'a') + std::string(4000, 'b'));
  ExpectSound();
}

TEST_F(FlatContainerTest, AReadOnlyOpenWritesNothing) {
  CreateAndOpen();
  const int id = m_store.AddNamedItem(u"a", 0);
  ASSERT_TRUE(WriteAll(m_store.OpenItem(id).get(), 0, "data"));
  ASSERT_EQ(m_store.Close(), 1);
  const std::string before = Bytes();
  const int64_t modified = m_fs.Stat("/f").modifiedNs;
  // Counting calls also catches a write that puts back identical bytes, which comparing the
  // contents would miss.
  const int64_t writes = m_fs.CallCount(FsCall::kWrite) + m_fs.CallCount(FsCall::kResize);

  ASSERT_EQ(m_store.Open(u"/f", OPEN_READ), 1);
  EXPECT_EQ(m_store.AddItem(0), -1);
  EXPECT_EQ(m_store.AddNamedItem(u"b", 0), -1);
  EXPECT_EQ(m_store.DeleteItem(id), 0);
  std::unique_ptr<CStream> stream = m_store.OpenItemByName(u"A");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAll(stream.get()), "data");
  EXPECT_EQ(stream->WriteAt(0, "x", 1), 0);
  EXPECT_EQ(stream->SetSize(10), 0);
  // With nothing to write, a flush of a read-only store succeeds instead of reporting an error.
  EXPECT_EQ(m_store.Flush(), 1);
  EXPECT_EQ(m_store.Close(), 1);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(m_fs.Stat("/f").modifiedNs, modified);
  EXPECT_EQ(m_fs.CallCount(FsCall::kWrite) + m_fs.CallCount(FsCall::kResize), writes);
  // Asking to create while opening for reading is refused, and the existing file stays as it was.
  EXPECT_EQ(m_store.Open(u"/f", OPEN_READ | OPEN_CREATE), 0);
  EXPECT_EQ(Bytes(), before);
}

// One edit of a valid file. The bytes replace as many bytes at the offset, so the file keeps its
// length and the open has to notice the changed field itself.
struct Damage {
  const char* name;
  size_t offset;  // where the bytes go
  std::string bytes;
};

std::string LE32(uint32_t v) {
  std::string b(4, '\0');
  orvi::StoreLE32(b.data(), v);
  return b;
}
std::string LE64(uint64_t v) {
  std::string b(8, '\0');
  orvi::StoreLE64(b.data(), v);
  return b;
}

// Each damage of the golden file with items makes the open fail, writing nothing.
TEST_F(FlatContainerTest, DamagedAndCraftedFilesDoNotOpen) {
  const std::string golden = ParseHexDump(ReadGoldenText("flat_container_with_items.hexdump"));
  ASSERT_EQ(golden.size(), 4 * kBlock);
  const size_t dir = 14 * kPage;
  // A directory entry takes 40 bytes, with the id at 0, size at 8, allocation at 16, region offset
  // at 24, layout at 32 and run count at 34. Example: entryAt(2, 24) is 14 * 4096 + 80 + 24 =
  // 57448, the run table offset of item 4.
  auto entryAt = [=](int index, size_t field) { return dir + 40 * static_cast<size_t>(index) + field; };
  const size_t runTable = 5 * kPage;
  const size_t names = 15 * kPage;
  // The values are chosen to just break a rule of this golden file. 200 entries of 40 bytes need
  // 8000 bytes, but the name table starts one page after the directory. A size of 5000 exceeds the
  // one page of item 3. A run of 4 blocks cannot fit in a 4-block file unless it starts at the
  // header block. The two-byte strings give their length because they contain zeros.
  const Damage damages[] = {
      {"container magic", 40, LE32(0)},
      {"extent map id of a kind-2 file", 56, LE32(3)},
      {"last id below 1", 48, LE32(0)},
      {"entry count past the directory region", 60, LE32(200)},
      {"negative entry count", 60, LE32(0xFFFFFFFF)},
      {"directory past the end", 64, LE64(0x100000000)},
      {"directory in a free page", 64, LE64(8 * kPage)},
      {"size past the allocation", entryAt(1, 8), LE64(5000)},
      {"negative size", entryAt(1, 8), LE64(~uint64_t{0})},
      {"region not allocated", entryAt(1, 24), LE64(9 * kPage)},
      {"region beyond the file", entryAt(1, 24), LE64(0x7FFFFFFFFFFFF000)},
      {"layout 4", entryAt(1, 32), std::string("\4\0", 2)},
      {"chain without runs", entryAt(2, 34), std::string("\0\0", 2)},
      {"runs on a contiguous item", entryAt(1, 34), std::string("\1\0", 2)},
      {"run table past the end", entryAt(2, 24), LE64(0x1000000)},
      {"run of no blocks", runTable + 8, LE32(0)},
      {"run past the end", runTable + 8, LE32(4)},
      {"run in the header block", runTable, LE64(0)},
      {"runs short of the allocation", entryAt(2, 16), LE64(3 * kBlock)},
      {"two items in one page", entryAt(4, 24), LE64(6 * kPage)},
      {"id past the last id", entryAt(1, 0), LE32(7)},
      {"id 1", entryAt(1, 0), LE32(1)},
      {"repeated id", entryAt(4, 0), LE32(3)},
      {"name table id of a deleted item", 52, LE32(5)},
      {"name count past the table", names + 4, LE32(2)},
      {"name table magic", names, LE32(0)},
      {"unterminated name", names + 8, std::string(240, 'A')},
      {"layout 3 past one block", entryAt(2, 32), std::string("\3\0", 2)},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string bytes = golden;
    bytes.replace(d.offset, d.bytes.size(), d.bytes);
    m_fs.PutFile("/d", bytes);
    CFlatContainerFile store;
    // Opened with write access on purpose: a refused open has to leave the file untouched even
    // when it could have changed it.
    EXPECT_EQ(store.Open(u"/d", OPEN_READWRITE), 0);
    EXPECT_EQ(store.IsOpen(), 0);
    EXPECT_EQ(m_fs.GetFile("/d"), bytes);
  }
  // Truncated files and a kind-2 container file.
  const std::string truncated[] = {golden.substr(0, 2 * kBlock), golden.substr(0, kBlock + 1), golden.substr(0, 60),
                                   ParseHexDump(ReadGoldenText("new_container_file.hexdump"))};
  // The cuts leave two of the four blocks, one block and a byte, and 60 bytes, which ends before
  // the directory offset at byte 64.
  for (const std::string& bytes : truncated) {
    m_fs.PutFile("/d", bytes);
    CFlatContainerFile store;
    EXPECT_EQ(store.Open(u"/d", OPEN_READWRITE), 0);
    EXPECT_EQ(m_fs.GetFile("/d"), bytes);
  }
}

// Random additions, deletions, writes, resizes, flushes and reopens through a small page cache
// give the ids, names and bytes of an in-memory model.
TEST_F(FlatContainerTest, RandomOperationsMatchAModel) {
  struct Item {
    CString name;
    std::string bytes;
  };
  std::map<int, Item> model;
  std::vector<int> order = {2};  // directory ids in order, -1 for deleted
  // Ten pages hold 40960 bytes, while a single write below can reach 140000, so the cache cannot
  // keep all changes until a flush.
  m_store.SetPageCacheSize(10 * 4096);
  CreateAndOpen();
  // The fixed seed makes a failing step repeatable. Adding or removing a random() call changes
  // every step after it.
  std::mt19937 random(990017);
  // An ASSERT in here leaves only the lambda, so the loop goes on after a mismatch; the step
  // number in the message tells which one came first.
  auto check = [&](int step) {
    ASSERT_EQ(m_store.Count(), static_cast<int>(order.size())) << "step " << step;
    for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(m_store.IdAt(static_cast<int>(i)), order[i]) << "step " << step;
    for (const auto& [id, item] : model) {
      ASSERT_EQ(m_store.NameOfId(id), item.name);
      if (!item.name.IsEmpty()) {
        ASSERT_EQ(m_store.IdOfName(item.name), id);
      }
      ASSERT_EQ(ReadAll(m_store.OpenItem(id).get()), item.bytes) << "step " << step << " id " << id;
    }
    std::string problem;
    ASSERT_TRUE(m_store.CheckIntegrity(&problem)) << "step " << step << ": " << problem;
  };
  int lastId = 2;
  for (int step = 0; step < 2000; ++step) {
    // Of 100 values, 12 add an item, 6 delete, 42 write, 10 resize, 18 read, 8 flush and 4 reopen.
    // With no item left to work on, any value adds one.
    const int op = static_cast<int>(random() % 100);
    if (op < 12 || model.empty()) {
      CString name;
      if (random() % 2) name.Format(u"Name%d", static_cast<int>(random() % 1000));
      bool taken = false;
      for (const auto& entry : model) taken = taken || (!name.IsEmpty() && entry.second.name.CompareNoCase(name) == 0);
      const int contiguous = static_cast<int>(random() % 2);
      const int id = name.IsEmpty() ? m_store.AddItem(contiguous) : m_store.AddNamedItem(name, contiguous);
      // A name already in use, in whatever case, has to be refused without using up an id: lastId
      // is not advanced here, so the next addition would show a lost number.
      if (taken) {
        ASSERT_EQ(id, -1) << "step " << step;
        continue;
      }
      ASSERT_EQ(id, ++lastId) << "step " << step;
      model[id] = Item{name, std::string()};
      order.push_back(id);
      continue;
    }
    auto it = model.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(random() % model.size()));
    const int id = it->first;
    Item& item = it->second;
    if (op < 18) {
      ASSERT_EQ(m_store.DeleteItem(id), 1);
      *std::find(order.begin(), order.end(), id) = -1;
      // This ends the life of the reference item and of the iterator, so neither may be used after
      // it.
      model.erase(it);
    } else if (op < 60) {
      std::unique_ptr<CStream> stream = m_store.OpenItem(id);
      // May start up to 19999 bytes past the end, which leaves a gap. The resize below fills the
      // model's gap with zeros, just as the store has to.
      const size_t at = random() % (item.bytes.size() + 20000);
      // About one write in ten can be up to 140000 bytes, enough to pass one block and change an
      // item's layout in a single call; the others are at most 3000.
      const size_t n = 1 + (random() % 10 == 0 ? random() % 140000 : random() % 3000);
      const std::string data = Pattern(n, static_cast<uint32_t>(step));
      ASSERT_TRUE(WriteAll(stream.get(), static_cast<int64_t>(at), data)) << "step " << step;
      if (item.bytes.size() < at + n) item.bytes.resize(at + n);
      item.bytes.replace(at, n, data);
    } else if (op < 70) {
      std::unique_ptr<CStream> stream = m_store.OpenItem(id);
      const size_t to = random() % 2 ? item.bytes.size() / 2 : item.bytes.size() + random() % 100000;
      ASSERT_EQ(stream->SetSize(static_cast<int64_t>(to)), 1) << "step " << step;
      item.bytes.resize(to);
    } else if (op < 88) {
      std::unique_ptr<CStream> stream = m_store.OpenItem(id);
      // Reaches up to 9 bytes past the end, so the empty read at and beyond the end is covered
      // too.
      const int64_t at = static_cast<int64_t>(random() % (item.bytes.size() + 10));
      std::string buffer(1 + random() % 70000, '\0');
      const int got = stream->ReadAt(at, buffer.data(), static_cast<int>(buffer.size()));
      const size_t expected = at >= static_cast<int64_t>(item.bytes.size())
                                  ? 0
                                  : std::min(buffer.size(), item.bytes.size() - static_cast<size_t>(at));
      ASSERT_EQ(got, static_cast<int>(expected)) << "step " << step;
      if (expected > 0) {
        ASSERT_EQ(buffer.substr(0, expected), item.bytes.substr(static_cast<size_t>(at), expected)) << "step " << step;
      }
    } else if (op < 96) {
      ASSERT_EQ(m_store.Flush(), 1);
    } else {
      Reopen();
      check(step);
    }
  }
  Reopen();
  check(-1);
}

// Each fault, armed after a flush, makes the next changes and flushes fail with their
// statuses; the file then opens with exactly what the last successful flush wrote, whether
// or not a crash drops what was not synced.
TEST_F(FlatContainerTest, FailuresAreReportedAndTheLastFlushSurvives) {
  // Each fault is a function run only after the first flush. The disk-full cases need that, as
  // they set the limit from the bytes in use at that moment: what is already stored fits, and
  // growth is what fails.
  const NamedFault faults[] = {
      {"write fails", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kWrite, 1); }},
      {"a later write fails once", [](FaultFileSystem& fs) { fs.FailCall(FsCall::kWrite, 3); }},
      {"sync fails", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kSync, 1); }},
      {"resize fails", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kResize, 1); }},
      {"disk full", [](FaultFileSystem& fs) { fs.SetCapacity(fs.UsedBytes()); }},
      {"disk full, partial writes",
       [](FaultFileSystem& fs) {
         // Leaves 393216 bytes of room, while the six appends below need 900000, so some changes
         // can still get space before the disk runs out.
         fs.SetCapacity(fs.UsedBytes() + 3 * kBlock);
         fs.SetPartialWrites(true);
       }},
  };
  for (bool crash : {false, true}) {
    for (const NamedFault& fault : faults) {
      SCOPED_TRACE(std::string(fault.name) + (crash ? ", then a crash" : ""));
      m_fs.Heal();
      m_store.SetPageCacheSize(10 * 4096);
      // The file of the round before is still there, so creating has to replace it with an empty
      // one; the count checked below depends on that.
      CreateAndOpen();
      std::map<int, std::string> flushed;
      for (int i = 0; i < 6; ++i) {
        // Mixes named and unnamed items. Only i = 3 asks for the contiguous layout, and sizes run
        // from 1000 to 351000 bytes, so the flushed state has items below and above one block.
        const int id = i % 2 ? m_store.AddItem(i % 3 == 0) : m_store.AddNamedItem(CString(u"n") + CString(u'0' + i), 0);
        flushed[id] = Pattern(static_cast<size_t>(1000 + i * 70000), static_cast<uint32_t>(i));
        ASSERT_TRUE(WriteAll(m_store.OpenItem(id).get(), 0, flushed[id]));
      }
      ASSERT_EQ(m_store.Flush(), 1);

      fault.arm(m_fs);
      // Changes that leave the flushed bytes of every item in place: appends, growth, new
      // items, a deletion, a name.
      bool failed = false;
      for (auto& [id, bytes] : flushed) {
        std::unique_ptr<CStream> stream = m_store.OpenItem(id);
        // The |= evaluates its right side even after a failure, so each change is still tried on a
        // store that has already failed.
        failed |= !WriteAll(stream.get(), static_cast<int64_t>(bytes.size()), Pattern(150000, 7));
      }
      failed |= m_store.AddNamedItem(u"late", 0) < 0;
      failed |= m_store.DeleteItem(flushed.begin()->first) != 1;
      failed |= m_store.Flush() != 1;
      // Which call fails first depends on the fault, so the test asks only that at least one of
      // them reports it.
      EXPECT_TRUE(failed);
      // Close reports the failure but still leaves the store closed, as the next Open on the same
      // object has to succeed.
      EXPECT_EQ(m_store.Close(), 0);
      if (crash) m_fs.Crash();
      m_fs.Heal();

      ASSERT_EQ(m_store.Open(u"/f", OPEN_READWRITE), 1);
      ExpectSound();
      // The name table and the six flushed items: neither the deletion nor the "late" item reached
      // the flushed state, so the first item is back.
      EXPECT_EQ(m_store.Count(), 7);
      EXPECT_EQ(m_store.IdOfName(u"late"), -1);
      for (const auto& [id, bytes] : flushed) {
        std::unique_ptr<CStream> stream = m_store.OpenItem(id);
        ASSERT_NE(stream, nullptr) << id;
        EXPECT_EQ(ReadAll(stream.get()), bytes) << id;
      }
      // And it takes further work.
      const int id = m_store.AddItem(0);
      ASSERT_TRUE(WriteAll(m_store.OpenItem(id).get(), 0, Pattern(300000, 9)));
      ASSERT_EQ(m_store.Close(), 1);
    }
  }
}

TEST_F(FlatContainerTest, IdsAreNeverHandedOutAgain) {
  CreateAndOpen();
  ASSERT_EQ(m_store.AddItem(0), 3);
  ASSERT_EQ(m_store.AddItem(0), 4);
  ASSERT_EQ(m_store.DeleteItem(4), 1);
  Reopen();
  EXPECT_EQ(m_store.AddItem(0), 5);
  // The directory holds 2, 3, a deleted slot and 5, so id 5 is at index 3. The next number
  // survives the reopen although the highest id had been deleted.
  EXPECT_EQ(m_store.IndexOfId(5), 3);
  EXPECT_EQ(m_store.IndexOfId(4), -1);
  EXPECT_EQ(m_store.IdAt(99), -1);
  EXPECT_EQ(m_store.IdAt(-1), -1);
}

// Threads that write their own items while another flushes leave every item whole.
TEST(FlatContainerConcurrencyTest, WritersAndAFlusherOnOneStore) {
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  ASSERT_EQ(CFlatContainerFile::Create(u"/f"), 1);
  CFlatContainerFile store;
  store.SetPageCacheSize(16 * 4096);
  ASSERT_EQ(store.Open(u"/f", OPEN_READWRITE), 1);
  constexpr int kWriters = 4;
  constexpr int kPieces = 60;
  std::vector<int> ids;
  // All items are added before the first thread starts, so the threads only read ids. Alternating
  // the argument has both growth rules at work at once.
  for (int i = 0; i < kWriters; ++i) ids.push_back(store.AddItem(i % 2));
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&store, &ids, i] {
      std::unique_ptr<CStream> stream = store.OpenItem(ids[static_cast<size_t>(i)]);
      for (int piece = 0; piece < kPieces; ++piece) {
        const std::string bytes = Pattern(5000, static_cast<uint32_t>(i * 1000 + piece));
        // The result is not checked here, as a lost or short write shows in the final comparison.
        // Each item reaches 60 * 5000 = 300000 bytes, over two blocks, so it outgrows its region
        // while flushes run.
        WriteAll(stream.get(), int64_t{piece} * 5000, bytes);
      }
    });
  }
  threads.emplace_back([&store] {
    for (int i = 0; i < 20; ++i) store.Flush();
  });
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(store.Close(), 1);
  ASSERT_EQ(store.Open(u"/f", OPEN_READ), 1);
  for (int i = 0; i < kWriters; ++i) {
    std::string expected;
    for (int piece = 0; piece < kPieces; ++piece) expected += Pattern(5000, static_cast<uint32_t>(i * 1000 + piece));
    EXPECT_EQ(ReadAll(store.OpenItem(ids[static_cast<size_t>(i)]).get()), expected) << i;
  }
  EXPECT_TRUE(store.CheckIntegrity());
}

// A run of 65536 blocks (8 GiB) or more keeps its length across a reopen: the length is read
// in all 32 bits. The file is sparse, so no disk is used for the run.
TEST(FlatContainerLargeTest, ARunOfMoreThanSixtyFiveThousandBlocksSurvivesAReopen) {
  orvi::test::TempFolder folder;
  const CString path = CString::FromUtf8(folder.Join("big.flat"));
  ASSERT_EQ(CFlatContainerFile::Create(path), 1);
  // Rounds up to 65537 blocks, which is 0x10001: a length cut to 16 bits would come back as 1.
  const int64_t size = 65537 * kBlock - 100;
  {
    CFlatContainerFile store;
    ASSERT_EQ(store.Open(path, OPEN_READWRITE), 1);
    const int id = store.AddItem(0);
    std::unique_ptr<CStream> stream = store.OpenItem(id);
    ASSERT_EQ(stream->SetSize(size), 1);
    // Only the last three bytes are written. Reading them back after the reopen needs the full run
    // length.
    ASSERT_EQ(stream->WriteAt(size - 3, "end", 3), 3);
    ASSERT_EQ(store.Close(), 1);
  }
  CFlatContainerFile store;
  ASSERT_EQ(store.Open(path, OPEN_READWRITE), 1);
  CFlatEntry e;
  ASSERT_TRUE(store.GetEntry(3, &e));
  ASSERT_EQ(e.runs.size(), 1u);
  EXPECT_EQ(e.runs[0].blocks, 65537);
  std::unique_ptr<CStream> stream = store.OpenItem(3);
  char tail[3];
  ASSERT_EQ(stream->ReadAt(size - 3, tail, 3), 3);
  EXPECT_EQ(std::string(tail, 3), "end");
  EXPECT_TRUE(store.CheckIntegrity());
}

// A kill -9 after a flush loses nothing that was flushed: the reopened store holds the
// flushed items, and further work does not overwrite them.
TEST(FlatContainerCrashTest, AKillAfterAFlushKeepsEveryFlushedItem) {
  orvi::test::TempFolder folder;
  const CString path = CString::FromUtf8(folder.Join("killed.flat"));
  ASSERT_EQ(CFlatContainerFile::Create(path), 1);
  // Forked before the parent opens the store, so the child has the file to itself and shares no
  // open handle with the parent.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CFlatContainerFile store;
    // The child leaves through _exit so that it does not run the test framework's or the parent's
    // exit handlers. An exit code, unlike the kill, makes the WIFSIGNALED check fail.
    if (!store.Open(path, OPEN_READWRITE | OPEN_COMMIT)) _exit(1);
    for (int i = 0; i < 8; ++i) {
      const int id = store.AddItem(i % 2);
      std::unique_ptr<CStream> stream = store.OpenItem(id);
      const std::string bytes = Pattern(static_cast<size_t>(5000 + i * 60000), static_cast<uint32_t>(i));
      if (!WriteAll(stream.get(), 0, bytes)) _exit(1);
    }
    if (!store.Flush()) _exit(1);
    // Work after the flush that moves and grows items, then the kill.
    for (int id = 3; id < 11; ++id) WriteAll(store.OpenItem(id).get(), 300000, Pattern(70000, 77));
    store.AddItem(0);
    // SIGKILL cannot be caught, so no destructor and no Close runs and the changes made after the
    // flush are never completed.
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed before the kill";

  CFlatContainerFile store;
  ASSERT_EQ(store.Open(path, OPEN_READWRITE), 1);
  std::string problem;
  ASSERT_TRUE(store.CheckIntegrity(&problem)) << problem;
  // The name table and the eight flushed items; the item added just before the kill is gone.
  ASSERT_EQ(store.Count(), 9);
  // The first pass reads what the kill left behind, the second reads the same items after six new
  // ones were written and flushed, which would reveal a flushed region given out as free.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 8; ++i) {
      std::unique_ptr<CStream> stream = store.OpenItem(3 + i);
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(ReadAll(stream.get()), Pattern(static_cast<size_t>(5000 + i * 60000), static_cast<uint32_t>(i)))
          << "pass " << pass << " item " << 3 + i;
    }
    // New items take regions the killed process had used: none of them is a flushed one.
    for (int i = 0; i < 6; ++i) {
      const int id = store.AddItem(i % 2);
      ASSERT_TRUE(WriteAll(store.OpenItem(id).get(), 0, Pattern(90000, 500 + static_cast<uint32_t>(i))));
    }
    ASSERT_EQ(store.Flush(), 1);
  }
}

}  // namespace
