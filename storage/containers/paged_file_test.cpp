/*
 * Runs CPagedFile through creation, allocation, release, flushing, damage, crashes and failed
 * calls, and checks both the offsets it hands out and the bytes it leaves behind. The fixture's
 * cases work on a simulated file system, m_fs, which can crash, fill up or fail a call; growth
 * past 128 MiB uses a temporary folder instead. ExpectAllocatorsMatchBitmaps holds the free lists
 * against the bitmaps, while FindOverlap holds regions gathered by a test against one another.
 * Expected offsets rest on a new file's layout: one block of 32 pages of 4096 bytes, with the
 * header in page 0, the page bitmap in page 1 and the block bitmap in page 2.
 */
#include "storage/containers/paged_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/containers/stdio_file_stream.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FsCall;
using orvi::test::HexDump;
using orvi::test::ParseHexDump;
using orvi::test::ReadGoldenText;

constexpr int64_t kPage = PAGED_PAGE_SIZE;
constexpr int64_t kBlock = PAGED_BLOCK_SIZE;

// The paged file takes ownership of the stream. It is returned closed, so a test must call Open
// before anything else can succeed.
std::unique_ptr<CPagedFile> NewPagedFile() {
  return std::make_unique<CPagedFile>(std::make_unique<CStdioFileStream>());
}

// Every clear bit of each bitmap belongs to exactly one free run of its allocator, and every
// run is clear: the lists and the bitmaps tell the same story.
void ExpectAllocatorsMatchBitmaps(CPagedFile& file) {
  std::set<int> freePages;
  for (int k = 0; k < CBuddyPageAllocator::kSizes; ++k) {
    for (int first : file.GetBuddyAllocator()->List(k)) {
      // A run of 2^k pages starts at a multiple of 2^k; merging relies on this, since a run's
      // buddy is found from its first page and size alone.
      EXPECT_EQ(first % (1 << k), 0);
      // A failed insert means that two free runs share a page, which could then be handed out
      // twice.
      for (int p = first; p < first + (1 << k); ++p) EXPECT_TRUE(freePages.insert(p).second) << "page " << p;
    }
  }
  const CBitSet& pages = *file.GetPageBitmap();
  for (int p = 0; p < pages.GetBitCount(); ++p) {
    // NextClear(p) gives the first clear bit at or after p, so it equals p exactly when bit p
    // itself is clear.
    const bool clear = pages.NextClear(p) == p;
    EXPECT_EQ(clear, freePages.count(p) == 1) << "page " << p;
  }
  std::set<int> freeBlocks;
  // Extent runs count blocks and may have any length, so unlike the buddy runs they have no
  // alignment to check.
  for (const CExtentRun& run : file.GetExtentAllocator()->Runs()) {
    for (int b = run.first; b < run.first + run.count; ++b) EXPECT_TRUE(freeBlocks.insert(b).second);
  }
  const CBitSet& blocks = *file.GetBlockBitmap();
  for (int b = 0; b < blocks.GetBitCount(); ++b) {
    EXPECT_EQ(blocks.NextClear(b) == b, freeBlocks.count(b) == 1) << "block " << b;
  }
}

class PagedFileTest : public orvi::test::WithFaultFileSystem {
 protected:
  // A missing file reads as an empty string here, so comparing with non-empty bytes also catches a
  // file that has vanished.
  std::string Bytes() { return m_fs.GetFile("/x.dat").value_or(""); }
  // The time stamp reveals a write that puts the same bytes back, which comparing contents would
  // miss.
  int64_t ModifiedNs() { return m_fs.Stat("/x.dat").modifiedNs; }
};

TEST_F(PagedFileTest, ANewFileIsTheGoldenFileAndRewritesItselfByteForByte) {
  const std::string golden = ReadGoldenText("new_paged_file.hexdump");
  ASSERT_FALSE(golden.empty());
  ASSERT_EQ(CPagedFile::Create(u"/x.dat"), 1);
  EXPECT_EQ(HexDump(Bytes()), golden);

  // The golden bytes, opened, changed and changed back, are written back unchanged.
  m_fs.PutFile("/y.dat", ParseHexDump(golden));
  auto file = NewPagedFile();
  ASSERT_EQ(file->Open(u"/y.dat", OPEN_READWRITE), 1);
  // Pages 0 to 2 are taken by the header and the bitmaps, so the first free page is 3, at 3 * 4096
  // = 12288.
  EXPECT_EQ(file->Allocate(4096), 12288);
  EXPECT_EQ(file->Free(12288, 4096), 1);
  EXPECT_EQ(file->Close(), 1);
  EXPECT_EQ(HexDump(m_fs.GetFile("/y.dat").value_or("")), golden);
}

TEST_F(PagedFileTest, TheWorkedAllocationSequence) {
  ASSERT_EQ(CPagedFile::Create(u"/x.dat"), 1);
  auto file = NewPagedFile();
  ASSERT_EQ(file->Open(u"/x.dat", OPEN_READWRITE), 1);
  EXPECT_EQ(file->Allocate(4096), 12288);  // page 3
  EXPECT_EQ(file->Allocate(8192), 24576);  // the upper half of the run at page 4
  // 0x20000 bytes are exactly one block, so the request is served in whole blocks and starts at
  // block 1; block 0 already belongs to the pages.
  EXPECT_EQ(file->Allocate(0x20000), 0x20000);
  EXPECT_EQ(file->GetSize(), 3 * kBlock);  // grown by two blocks
  ExpectAllocatorsMatchBitmaps(*file);

  // Pages 6-7 merge with their free buddy 4-5; the buddy of 4-7, pages 0-3, is in use.
  EXPECT_EQ(file->Free(24576, 8192), 1);
  // List(k) holds the first pages of free runs of 2^k pages, so List(2) with 4 in it means pages 4
  // to 7 are free as one run.
  EXPECT_EQ(file->GetBuddyAllocator()->List(2), std::vector<int>{4});
  EXPECT_EQ(file->GetBuddyAllocator()->List(1), std::vector<int>{});
  ExpectAllocatorsMatchBitmaps(*file);
  // Four pages fit the merged run exactly, so it is taken without a split, at 4 * 4096 = 16384.
  EXPECT_EQ(file->Allocate(16384), 16384);
}

TEST_F(PagedFileTest, RefusesSizesThatAreNotAllocationSizesAndRegionsNotInUse) {
  ASSERT_EQ(CPagedFile::Create(u"/x.dat"), 1);
  auto file = NewPagedFile();
  ASSERT_EQ(file->Open(u"/x.dat", OPEN_READWRITE), 1);
  // A valid size is a power of two of pages below one block, or a whole number of blocks. 12288 is
  // three pages, and kBlock + kPage is neither kind.
  for (int64_t size : {int64_t{0}, int64_t{-4096}, int64_t{100}, int64_t{12288}, kBlock + kPage}) {
    EXPECT_EQ(file->Allocate(size), 0) << size;
  }
  const int64_t region = file->Allocate(8192);
  EXPECT_EQ(file->Free(region + 100, 4096), 0);  // not aligned
  EXPECT_EQ(file->Free(region, 12288), 0);       // not a region size
  EXPECT_EQ(file->Free(region, 8192), 1);
  EXPECT_EQ(file->Free(region, 8192), 0);  // a second free changes nothing
  EXPECT_EQ(file->Free(0, 4096), 0);       // nor is the header page the caller's
  EXPECT_EQ(file->Free(kPage, 4096), 0);   // or a bitmap's region
  ExpectAllocatorsMatchBitmaps(*file);
}

TEST_F(PagedFileTest, ARegionFreedAfterFlushStaysInUseUntilTheFlush) {
  ASSERT_EQ(CPagedFile::Create(u"/x.dat"), 1);
  auto file = NewPagedFile();
  ASSERT_EQ(file->Open(u"/x.dat", OPEN_READWRITE), 1);
  const int64_t region = file->Allocate(4096);
  ASSERT_EQ(file->Flush(), 1);
  EXPECT_EQ(file->FreeAfterFlush(region, 4096), 1);
  // The region is already waiting for the flush, so giving it back again is refused just like a
  // second Free.
  EXPECT_EQ(file->FreeAfterFlush(region, 4096), 0);
  EXPECT_TRUE(file->IsAllocatedRegion(region, 4096));
  // The waiting region still has its bit set, so the next request of the same size has to come
  // from elsewhere.
  EXPECT_NE(file->Allocate(4096), region);
  ASSERT_EQ(file->Flush(), 1);
  EXPECT_FALSE(file->IsAllocatedRegion(region, 4096));
  ExpectAllocatorsMatchBitmaps(*file);
  EXPECT_EQ(file->Close(), 1);
  // The release reached the file at close.
  ASSERT_EQ(file->Open(u"/x.dat", OPEN_READ), 1);
  EXPECT_FALSE(file->IsAllocatedRegion(region, 4096));
}

// A damaged or crafted file, made from a new one.
struct Damage {
  // Printed when an expectation fails, to tell which entry of the table was being tried.
  const char* name;
  // Edits the bytes in place and may also change their length.
  void (*apply)(std::string* bytes);
};

// No bounds are checked: the string must already hold four bytes from at, or eight for PutLE64.
// The table meets this by patching full-length copies near their start.
void PutLE32(std::string* bytes, size_t at, uint32_t v) { orvi::StoreLE32(bytes->data() + at, v); }
void PutLE64(std::string* bytes, size_t at, uint64_t v) { orvi::StoreLE64(bytes->data() + at, v); }

// Patched header fields are the magic at 0, the bitmap offsets at 8 and 16, their sizes at 24 and
// 28 and the growth quantum at 32. The offset kBlock - kPage / 2 = 129024 lies inside the file,
// but 4096 bytes from there end at 133120, past 131072. INT64_MAX - 100 would overflow if a size
// were simply added. In the bitmaps the high bit of a byte comes first: 0x60 is 0110 0000, so page
// 0 is clear while pages 1 and 2 stay set.
const Damage kDamages[] = {
    {"one byte too long", [](std::string* b) { b->push_back('\0'); }},
    {"one big block short", [](std::string* b) { b->resize(kBlock - kPage); }},
    {"header cut short", [](std::string* b) { b->resize(39); }},
    {"container magic", [](std::string* b) { PutLE32(b, 0, 0xFEFF2222); }},
    {"page bitmap past the end", [](std::string* b) { PutLE64(b, 8, kBlock); }},
    {"big-block bitmap reaching past the end", [](std::string* b) { PutLE64(b, 16, kBlock - kPage / 2); }},
    {"bitmap offset overflowing", [](std::string* b) { PutLE64(b, 8, INT64_MAX - 100); }},
    {"negative bitmap offset", [](std::string* b) { PutLE64(b, 16, static_cast<uint64_t>(-kPage)); }},
    {"bitmap size not a region size", [](std::string* b) { PutLE32(b, 24, 3000); }},
    {"negative bitmap size", [](std::string* b) { PutLE32(b, 28, 0x80000000u); }},
    {"bitmaps in one region", [](std::string* b) { PutLE64(b, 16, kPage); }},
    {"bitmap over the header page", [](std::string* b) { PutLE64(b, 8, 0); }},
    {"zero growth quantum", [](std::string* b) { PutLE32(b, 32, 0); }},
    {"huge growth quantum", [](std::string* b) { PutLE32(b, 32, 0x7FFFFFFF); }},
    {"header page marked free", [](std::string* b) { (*b)[kPage] = 0x60; }},
    {"the header's block marked free", [](std::string* b) { (*b)[2 * kPage] = 0x7F; }},
};

TEST_F(PagedFileTest, DamagedFilesDoNotOpenAndStayUntouched) {
  ASSERT_EQ(CPagedFile::Create(u"/new.dat"), 1);
  const std::string fresh = m_fs.GetFile("/new.dat").value();
  for (const Damage& damage : kDamages) {
    // Starting from a fresh copy each time keeps one damage from hiding behind another.
    std::string bytes = fresh;
    damage.apply(&bytes);
    m_fs.PutFile("/x.dat", bytes);
    // Taken after PutFile, which itself sets the time, so a later difference can come only from
    // the paged file.
    const int64_t modified = ModifiedNs();
    auto file = NewPagedFile();
    EXPECT_EQ(file->Open(u"/x.dat", OPEN_READWRITE), 0) << damage.name;
    EXPECT_EQ(file->IsOpen(), 0);
    EXPECT_EQ(file->Allocate(4096), 0);
    // Destroying the object before the comparison brings a write made by its destructor into view
    // as well.
    file.reset();
    EXPECT_EQ(Bytes(), bytes) << damage.name;
    EXPECT_EQ(ModifiedNs(), modified) << damage.name;
    // A refused open must also release the handle it used to read the header.
    EXPECT_EQ(m_fs.OpenHandleCount(), 0);
  }
}

TEST_F(PagedFileTest, AReadOnlyOpenWritesNothing) {
  ASSERT_EQ(CPagedFile::Create(u"/x.dat"), 1);
  const std::string before = Bytes();
  const int64_t modified = ModifiedNs();
  auto file = NewPagedFile();
  ASSERT_EQ(file->Open(u"/x.dat", OPEN_READ), 1);
  EXPECT_EQ(file->Allocate(4096), 0);
  EXPECT_EQ(file->Write(12288, "x", 1), 0);
  // With nothing to write, a flush of a read-only file counts as success.
  EXPECT_EQ(file->Flush(), 1);
  EXPECT_EQ(file->Close(), 1);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(ModifiedNs(), modified);
  // Flags that would empty the file are refused before anything is opened.
  for (int flags : {OPEN_CREATE | OPEN_READWRITE, OPEN_WRITE, OPEN_CREATE | OPEN_WRITE | OPEN_COMMIT, 0}) {
    // The file was closed above, so the refusal comes from the flags and not from a file still
    // being open.
    EXPECT_EQ(file->Open(u"/x.dat", flags), 0) << flags;
  }
  EXPECT_EQ(Bytes(), before);
}

TEST_F(PagedFileTest, FlushedRegionsAreNotHandedOutAgainAfterACrash) {
  ASSERT_EQ(CPagedFile::Create(u"/x.dat"), 1);
  auto file = NewPagedFile();
  ASSERT_EQ(file->Open(u"/x.dat", OPEN_READWRITE | OPEN_COMMIT), 1);
  std::vector<CPagedRegion> flushed;
  // The sizes reach both allocators: one and four pages from the buddy lists, one and three blocks
  // from the extents.
  for (int64_t size : {int64_t{4096}, int64_t{16384}, kBlock, 3 * kBlock})
    flushed.push_back({file->Allocate(size), size});
  ASSERT_EQ(file->Flush(), 1);
  // This region was not flushed, so after the crash it may rightly be given out again. It is
  // therefore left out of the overlap check below.
  const int64_t unflushed = file->Allocate(8192);
  EXPECT_NE(unflushed, 0);
  m_fs.Crash();  // the process dies with the file open

  auto reopened = NewPagedFile();
  ASSERT_EQ(reopened->Open(u"/x.dat", OPEN_READWRITE), 1);
  for (const CPagedRegion& region : flushed) {
    EXPECT_TRUE(reopened->IsAllocatedRegion(region.offset, region.size)) << region.offset;
  }
  ExpectAllocatorsMatchBitmaps(*reopened);
  std::vector<CPagedRegion> all = flushed;
  for (int64_t size : {int64_t{4096}, int64_t{8192}, int64_t{16384}, kBlock, 2 * kBlock}) {
    all.push_back({reopened->Allocate(size), size});
  }
  // FindOverlap returns the index of the first region that meets an earlier one, or -1 when there
  // is none.
  EXPECT_EQ(FindOverlap(all), -1);
}

TEST_F(PagedFileTest, FreePagesOfABlockTheBlockBitmapCallsFreeAreTakenAsInUse) {
  // What a kill between the two bitmap writes of a flush leaves when the page bitmap lands
  // first: a free block handed to the page allocator since the last flush shows free pages in
  // the new page bitmap, while the old block bitmap still calls the block free.
  ASSERT_EQ(CPagedFile::Create(u"/x.dat"), 1);
  auto file = NewPagedFile();
  ASSERT_EQ(file->Open(u"/x.dat", OPEN_READWRITE), 1);
  std::vector<CPagedRegion> flushed;
  // Block 0 has 32 pages, 3 of them in use, so 29 allocations fill it and the 30th is the first to
  // land beyond kBlock.
  int64_t at = 0;
  while ((at = file->Allocate(kPage)) < kBlock) flushed.push_back({at, kPage});  // block 0 full
  flushed.push_back({at, kPage});  // the file grew by blocks 1 and 2; block 1 went to the pages
  ASSERT_EQ(file->Flush(), 1);
  const std::string blockBitmap = Bytes().substr(2 * kPage, kPage);  // block 2 free
  // Uses up the rest of block 1. The offsets are not recorded because no flush has covered them;
  // the loop ends with the first page outside blocks 0 and 1.
  while ((at = file->Allocate(kPage)) < 2 * kBlock) {
  }
  ASSERT_LT(at, 3 * kBlock);  // block 2 went to the pages
  ASSERT_EQ(file->Close(), 1);
  std::string bytes = Bytes();
  // The page bitmap stays as Close wrote it and only the block bitmap goes back to its earlier
  // state, which gives the mixed pair described above.
  bytes.replace(2 * kPage, kPage, blockBitmap);
  m_fs.PutFile("/x.dat", bytes);

  ASSERT_EQ(file->Open(u"/x.dat", OPEN_READWRITE), 1);
  ExpectAllocatorsMatchBitmaps(*file);
  // With 32 pages to a block, block 2 covers pages 64 to 95. No clear bit may remain there, or the
  // page lists and the block runs would both offer the same space.
  EXPECT_GE(file->GetPageBitmap()->NextClear(2 * PAGED_PAGES_PER_BLOCK), 3 * PAGED_PAGES_PER_BLOCK);
  std::vector<CPagedRegion> all = flushed;
  for (const CPagedRegion& region : flushed) EXPECT_TRUE(file->IsAllocatedRegion(region.offset, region.size));
  // Asking for pages and whole blocks together would expose block 2 being handed out by both
  // allocators.
  for (int64_t size : {kPage, 4 * kPage, kBlock, 2 * kBlock}) all.push_back({file->Allocate(size), size});
  EXPECT_EQ(FindOverlap(all), -1);
}

TEST_F(PagedFileTest, AFileThatCannotGrowFailsTheAllocationAndKeepsItsLastFlush) {
  ASSERT_EQ(CPagedFile::Create(u"/x.dat"), 1);
  auto file = NewPagedFile();
  ASSERT_EQ(file->Open(u"/x.dat", OPEN_READWRITE), 1);
  ASSERT_NE(file->Allocate(4096), 0);
  ASSERT_EQ(file->Flush(), 1);
  const std::string flushed = Bytes();
  // A copy is needed, since GetData points into the live bitmap and would show any change on both
  // sides of the comparison.
  const std::vector<uint8_t> pages(file->GetPageBitmap()->GetData(),
                                   file->GetPageBitmap()->GetData() + file->GetPageBitmap()->GetLength());
  // Room for one block is left, while this request makes a one-block file grow by two, as in the
  // worked sequence.
  m_fs.SetCapacity(m_fs.UsedBytes() + kBlock);  // less than the growth needs
  EXPECT_EQ(file->Allocate(kBlock), 0);
  EXPECT_EQ(file->GetSize(), kBlock);
  EXPECT_EQ(std::vector<uint8_t>(file->GetPageBitmap()->GetData(),
                                 file->GetPageBitmap()->GetData() + file->GetPageBitmap()->GetLength()),
            pages);
  // No free run may be left for blocks that the file did not gain.
  EXPECT_EQ(file->GetExtentAllocator()->Runs(), std::vector<CExtentRun>{});
  // The failure is remembered: nothing more is allocated or written, and the flush fails.
  m_fs.Heal();
  // The file system works again by now, so only the remembered failure can refuse this request.
  EXPECT_EQ(file->Allocate(4096), 0);
  EXPECT_EQ(file->Flush(), 0);
  EXPECT_EQ(file->Close(), 0);
  // Close reports failure and still leaves the last flushed state on disk, without the attempted
  // growth.
  EXPECT_EQ(Bytes(), flushed);
}

TEST_F(PagedFileTest, WriteAndSyncFailuresOfAFlushAreReported) {
  const orvi::test::NamedFault faults[] = {
      {"write", [](orvi::test::FaultFileSystem& fs) { fs.FailCall(FsCall::kWrite, 1); }},
      {"sync", [](orvi::test::FaultFileSystem& fs) { fs.FailCall(FsCall::kSync, 1); }},
  };
  for (const auto& fault : faults) {
    ASSERT_EQ(CPagedFile::Create(u"/x.dat"), 1);
    auto file = NewPagedFile();
    ASSERT_EQ(file->Open(u"/x.dat", OPEN_READWRITE | OPEN_COMMIT), 1);
    const int64_t kept = file->Allocate(4096);
    ASSERT_EQ(file->Flush(), 1);
    // Changes the bitmaps, so the next flush has something to write. The fault is armed only
    // afterwards, so that it strikes the flush and not the growth.
    ASSERT_NE(file->Allocate(kBlock), 0);
    fault.arm(m_fs);
    EXPECT_EQ(file->Flush(), 0) << fault.name;
    EXPECT_EQ(file->Close(), 0) << fault.name;
    m_fs.Heal();
    m_fs.Crash();
    // The same object is opened again, so this also shows that Open clears the failure remembered
    // from the previous session.
    ASSERT_EQ(file->Open(u"/x.dat", OPEN_READWRITE), 1) << fault.name;
    // Only the region from the successful flush is certain; the block allocated before the failed
    // flush may or may not have survived.
    EXPECT_TRUE(file->IsAllocatedRegion(kept, 4096));
    ExpectAllocatorsMatchBitmaps(*file);
    file->Close();
  }
}

TEST_F(PagedFileTest, RandomAllocationsNeverOverlapAcrossReopens) {
  ASSERT_EQ(CPagedFile::Create(u"/x.dat"), 1);
  auto file = NewPagedFile();
  ASSERT_EQ(file->Open(u"/x.dat", OPEN_READWRITE), 1);
  // The fixed seed makes a failing step repeatable. Taking remainders of the raw numbers also
  // avoids the standard distributions, whose results differ between libraries.
  std::mt19937 random(20240611);
  const int64_t sizes[] = {4096, 8192, 16384, 32768, 65536, kBlock, 2 * kBlock, 5 * kBlock};
  std::map<int64_t, int64_t> live;     // offset -> size
  std::map<int64_t, int64_t> pending;  // given back for after the next flush, still in use
  // Regions in a map do not overlap one another, so only the neighbours on either side of offset
  // need a look. With 8192 bytes live at 8192, a new page at 12288 has no right neighbour, but the
  // left one ends at 16384, past 12288, and is reported.
  auto overlapsAny = [](const std::map<int64_t, int64_t>& regions, int64_t offset, int64_t size) {
    auto next = regions.lower_bound(offset);
    if (next != regions.end() && next->first < offset + size) return true;
    return next != regions.begin() && std::prev(next)->first + std::prev(next)->second > offset;
  };
  for (int step = 0; step < 3000; ++step) {
    const unsigned op = random() % 100;
    // About 55 in 100 steps allocate, 35 release, 6 flush and 4 reopen. An empty map forces an
    // allocation, which also keeps the remainder by live.size() below from dividing by zero.
    if (op < 55 || live.empty()) {
      const int64_t size = sizes[random() % std::size(sizes)];
      const int64_t offset = file->Allocate(size);
      ASSERT_GT(offset, 0);
      ASSERT_FALSE(overlapsAny(live, offset, size)) << step;
      ASSERT_FALSE(overlapsAny(pending, offset, size)) << step;
      live[offset] = size;
    } else if (op < 90) {
      auto it = std::next(live.begin(), static_cast<long>(random() % live.size()));
      if (random() % 2) {
        ASSERT_EQ(file->Free(it->first, it->second), 1);
      } else {
        ASSERT_EQ(file->FreeAfterFlush(it->first, it->second), 1);
        // Copied before the erase below, which ends the iterator's life.
        pending.insert(*it);
      }
      live.erase(it);
    } else if (op < 96) {
      ASSERT_EQ(file->Flush(), 1);
      pending.clear();
    } else {
      ASSERT_EQ(file->Close(), 1);
      // Close flushes too, so regions waiting for a flush are released here as well and their
      // space may be reused.
      pending.clear();
      ASSERT_EQ(file->Open(u"/x.dat", OPEN_READWRITE), 1);
    }
    for (const auto& [offset, size] : pending) ASSERT_TRUE(file->IsAllocatedRegion(offset, size));
  }
  for (const auto& [offset, size] : live) EXPECT_TRUE(file->IsAllocatedRegion(offset, size));
  // The loop compares client regions only with each other; adding the file's own regions shows
  // that none was handed out over the header or a bitmap.
  std::vector<CPagedRegion> regions = file->OwnRegions();
  for (const auto& [offset, size] : live) regions.push_back({offset, size});
  EXPECT_EQ(FindOverlap(regions), -1);
  ExpectAllocatorsMatchBitmaps(*file);
}

TEST(FindOverlapTest, FindsTheFirstRegionThatMeetsAnEarlierOneAndRefusesOddShapes) {
  struct Case {
    const char* what;
    std::vector<CPagedRegion> regions;
    int expected;
  };
  // The expected index follows the order given, not the order of offsets: pages 3, 5 and then 0 to
  // 7 give 2, as the third region is the first to meet an earlier one. Misaligned or empty regions
  // are reported at their own index even when they touch nothing. The int64_t in the last case
  // keeps the product from overflowing an int.
  const Case cases[] = {
      {"none", {}, -1},
      {"apart and touching, out of order", {{8 * kPage, kPage}, {0, kPage}, {kPage, 7 * kPage}, {kBlock, kBlock}}, -1},
      {"a later region inside an earlier one", {{0, kBlock}, {kPage, kPage}}, 1},
      {"an earlier region inside a later one", {{3 * kPage, kPage}, {5 * kPage, kPage}, {0, 8 * kPage}}, 2},
      {"sharing the last page only", {{0, 2 * kPage}, {4 * kPage, kPage}, {kPage, kPage}}, 2},
      {"the same region twice", {{kBlock, kBlock}, {kBlock, kBlock}}, 1},
      {"off page bounds", {{0, kPage}, {kPage + 1, kPage}}, 1},
      {"empty", {{0, kPage}, {kPage, 0}}, 1},
      {"past the largest paged file", {{int64_t{INT32_MAX} * kPage, kPage}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindOverlap(c.regions), c.expected) << c.what;
}

TEST(FindOverlapTest, MarksOneAtATimeRefuseRegionsPastTheLengthAndMarkNothingWhenRefused) {
  CPagedRegionMarks marks(8 * kPage);
  EXPECT_FALSE(marks.Mark({7 * kPage, 2 * kPage}));  // past the length
  EXPECT_TRUE(marks.Mark({7 * kPage, kPage}));       // the refused region left its first page free
  EXPECT_FALSE(marks.Mark({2 * kPage, 6 * kPage}));  // meets the last page
  EXPECT_TRUE(marks.Mark({2 * kPage, 5 * kPage}));   // and marked none of its own
  // Refused for its size, which is not a whole number of pages. The next call shows that page 1
  // was left unmarked.
  EXPECT_FALSE(marks.Mark({kPage, kPage + 1}));
  EXPECT_TRUE(marks.Mark({0, 2 * kPage}));
}

TEST(PagedFileLargeTest, PassingThirtyTwoThousandPagesMovesThePageBitmapToEightKilobytes) {
  orvi::test::TempFolder folder;
  const CString path = CString::FromUtf8(folder.Join("big.dat"));
  ASSERT_EQ(CPagedFile::Create(path), 1);
  auto file = NewPagedFile();
  ASSERT_EQ(file->Open(path, OPEN_READWRITE), 1);
  // 1024 blocks of 128 KiB starting at block 1 need at least 1025 blocks, or 32800 pages. A bitmap
  // of one page has 4096 * 8 = 32768 bits, so it must move to a region of 8192 bytes.
  EXPECT_EQ(file->Allocate(1024 * kBlock), kBlock);  // the file grows sparsely past 128 MiB
  EXPECT_GT(file->GetSize() / kPage, 32768);
  EXPECT_EQ(file->Close(), 1);
  ASSERT_EQ(file->Open(path, OPEN_READ), 1);
  EXPECT_EQ(file->GetHeader().pageMapSize, 8192);
  // 24576 is page 6, the upper half of the free run at page 4, just where an 8192-byte request
  // lands in the worked sequence.
  EXPECT_EQ(file->GetHeader().pageMapOffset, 24576);
  // The old region, page 1, is free again.
  EXPECT_EQ(file->GetPageBitmap()->NextClear(1), 1);
  // Pages 1 and 3 stay single, because their buddies, page 0 with the header and page 2 with the
  // block bitmap, are in use.
  EXPECT_EQ(file->GetBuddyAllocator()->List(0), (std::vector<int>{1, 3}));
}

}  // namespace
