/*
 * Checks the cached stream from outside by counting the reads and writes that reach a memory
 * stream below it, by making that stream fail, and by comparing random operations with a plain
 * file stream. CountingSetup shares its byte vector with the memory stream, so a test can look at
 * what was really written back and when. One test covers the page hash and the prime search on
 * their own. The model test runs on the fixture's file system and compares the two finished files.
 */
#include "storage/containers/cached_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "storage/containers/memory_stream_for_tests.h"
#include "storage/containers/stdio_file_stream.h"
#include "tests/support/fault_file_system_fixture.h"

namespace {

constexpr int kPage = CACHE_PAGE_SIZE;

// A cached stream over a counting memory stream that starts with `pages` pages of byte 'a'.
struct CountingSetup {
  explicit CountingSetup(int pages, int cacheBytes = DEFAULT_CACHE_BYTES)
      : bytes(std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(pages) * kPage, 'a')) {
    auto memory = std::make_unique<CMemoryStream>(bytes);
    // Taken before the move: the cached stream owns the memory stream from then on, and the tests
    // reach its counters and fault switches through this pointer.
    lower = memory.get();
    stream = std::make_unique<CCachedStream>(std::move(memory), cacheBytes);
    EXPECT_EQ(stream->Open(u"memory", OPEN_READWRITE), 1);
  }
  static constexpr int DEFAULT_CACHE_BYTES = 4194304;
  std::shared_ptr<std::vector<uint8_t>> bytes;
  CMemoryStream* lower;
  std::unique_ptr<CCachedStream> stream;
};

TEST(CachedStreamTest, AWholePageWriteDoesNotReadAndAPartialOneDoes) {
  CountingSetup s(100);
  std::vector<uint8_t> page(kPage, 'b');
  EXPECT_EQ(s.stream->WriteAt(3 * kPage, page.data(), kPage), kPage);
  EXPECT_EQ(s.lower->reads, 0);
  // Ten bytes inside an existing page leave the rest of it to be kept, so the page is loaded once.
  EXPECT_EQ(s.stream->WriteAt(5 * kPage + 5, "0123456789", 10), 10);
  EXPECT_EQ(s.lower->reads, 1);
  // The pages are cached now: rewriting and reading them reads nothing more.
  EXPECT_EQ(s.stream->WriteAt(5 * kPage + 100, "x", 1), 1);
  char back[10];
  EXPECT_EQ(s.stream->ReadAt(5 * kPage + 5, back, 10), 10);
  EXPECT_EQ(std::string(back, 10), "0123456789");
  EXPECT_EQ(s.lower->reads, 1);
  EXPECT_EQ(s.lower->writes, 0);
  // A write that starts a page past the end, or covers every byte the page had, reads nothing.
  EXPECT_EQ(s.stream->WriteAt(100 * kPage, "new", 3), 3);
  EXPECT_EQ(s.stream->GetSize(), 100 * kPage + 3);
  // The page holds 3 bytes, and 5 bytes from its start cover them all, so no read is counted.
  EXPECT_EQ(s.stream->WriteAt(100 * kPage, "newer", 5), 5);
  EXPECT_EQ(s.lower->reads, 1);

  EXPECT_EQ(s.stream->Flush(), 1);
  EXPECT_EQ(s.stream->GetCache()->DirtyCount(), 0);
  EXPECT_EQ((*s.bytes)[3 * kPage], 'b');
  // Twelve bytes from offset 4: the old byte at 4, the digits at 5 to 14, and the old byte at 15.
  EXPECT_EQ(std::string(s.bytes->begin() + 5 * kPage + 4, s.bytes->begin() + 5 * kPage + 16), "a0123456789a");
  EXPECT_EQ(std::string(s.bytes->begin() + 100 * kPage, s.bytes->end()), "newer");
}

TEST(CachedStreamTest, RunningOutOfCleanSlotsWritesEverythingBack) {
  CountingSetup s(2000);
  // 4194304 bytes make 1024 slots of 4096, fewer than the 2000 pages, so the cache can be filled.
  ASSERT_EQ(s.stream->GetCache()->SlotCount(), 1024);
  std::vector<uint8_t> page(kPage, 'c');
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(s.stream->WriteAt(int64_t{i} * kPage, page.data(), kPage), kPage);
  EXPECT_EQ(s.lower->writes, 0);
  EXPECT_EQ(s.stream->GetCache()->DirtyCount(), 1024);
  // Page 1024 finds no clean slot. All 1024 dirty pages go back at once, and afterwards only the
  // new page is dirty.
  ASSERT_EQ(s.stream->WriteAt(int64_t{1024} * kPage, page.data(), kPage), kPage);
  EXPECT_EQ(s.lower->writes, 1024);
  EXPECT_EQ(s.stream->GetCache()->DirtyCount(), 1);
  EXPECT_EQ(std::count(s.bytes->begin(), s.bytes->begin() + 1024 * kPage, 'c'), 1024 * kPage);
}

TEST(CachedStreamTest, ReadingPastTheCacheEvictsCleanPagesWithoutWriting) {
  CountingSetup s(2000);
  char byte;
  // 1025 pages are touched with 1024 slots, so exactly one page has to go.
  for (int i = 0; i < 1025; ++i) ASSERT_EQ(s.stream->ReadAt(int64_t{i} * kPage, &byte, 1), 1);
  EXPECT_EQ(s.lower->reads, 1025);
  EXPECT_EQ(s.lower->writes, 0);
  // The least recently used page went: page 0 is read again, page 1024 is not.
  EXPECT_EQ(s.stream->ReadAt(1024 * kPage, &byte, 1), 1);
  EXPECT_EQ(s.lower->reads, 1025);
  EXPECT_EQ(s.stream->ReadAt(0, &byte, 1), 1);
  EXPECT_EQ(s.lower->reads, 1026);
}

TEST(CachedStreamTest, PagesPastTheLowerEndAreZeroAndWriteBackDoesNotGrowTheFile) {
  // A small cache whose slots first hold other bytes.
  CountingSetup s(30, 0);
  ASSERT_EQ(s.stream->GetCache()->SlotCount(), MIN_CACHE_SLOTS);
  char byte;
  for (int i = 0; i < 30; ++i) ASSERT_EQ(s.stream->ReadAt(int64_t{i} * kPage, &byte, 1), 1);
  // The vector is changed behind the stream's back. The stream learns the lower size at Open,
  // hence the close and reopen that follow.
  s.bytes->resize(30 * kPage + 10, 'a');  // a last page of 10 bytes
  ASSERT_EQ(s.stream->Close(), 1);
  ASSERT_EQ(s.stream->Open(u"memory", OPEN_READWRITE), 1);
  // Fills the new cache's slots with 'a' bytes, so that a slot reused for page 30 would show them
  // if its tail were not zeroed.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(s.stream->ReadAt(int64_t{i} * kPage, &byte, 1), 1);

  char tail[100];
  EXPECT_EQ(s.stream->ReadAt(30 * kPage, tail, 100), 10);  // cut at the size
  EXPECT_EQ(s.stream->ReadAt(30 * kPage + 10, tail, 100), 0);
  EXPECT_EQ(s.stream->WriteAt(30 * kPage + 2, "zz", 2), 2);
  EXPECT_EQ(s.stream->Flush(), 1);
  EXPECT_EQ(s.bytes->size(), 30u * kPage + 10);
  // Growing exposes zeros, not the bytes the slot held before.
  ASSERT_EQ(s.stream->SetSize(31 * kPage), 1);
  std::vector<char> page(kPage);
  EXPECT_EQ(s.stream->ReadAt(30 * kPage, page.data(), kPage), kPage);
  EXPECT_EQ(std::string(page.data(), 10), "aazzaaaaaa");
  EXPECT_EQ(std::count(page.begin() + 10, page.end(), '\0'), kPage - 10);
  EXPECT_EQ(s.stream->WriteAt(30 * kPage + 4000, "end", 3), 3);
  EXPECT_EQ(s.stream->Flush(), 1);
  // Page 30 had 10 real bytes and the write began at 4000, so the 3990 bytes between must still be
  // zero in the file.
  EXPECT_EQ(std::count(s.bytes->begin() + 30 * kPage + 10, s.bytes->begin() + 30 * kPage + 4000, 0), 3990);
}

TEST(CachedStreamTest, APageThatDoesNotReadWholeIsNotCached) {
  CountingSetup s(4);
  // The lower stream now delivers at most 100 bytes a read, so a page of 4096 comes back short.
  s.lower->readLimit = 100;
  char buffer[200];
  EXPECT_EQ(s.stream->ReadAt(kPage, buffer, 200), 0);
  // A one-byte write needs the rest of the page, so it is refused rather than put over a page that
  // was not loaded.
  EXPECT_EQ(s.stream->WriteAt(kPage + 10, "x", 1), 0);
  s.lower->readLimit = -1;
  EXPECT_EQ(s.stream->ReadAt(kPage, buffer, 200), 200);
  EXPECT_EQ(s.stream->Flush(), 1);
  // Neither failed call may leave a dirty page behind, so the flush changes no byte.
  EXPECT_EQ(std::count(s.bytes->begin(), s.bytes->end(), 'a'), 4 * kPage);
}

TEST(CachedStreamTest, FailedWriteBackIsReportedAndKeepsThePagesDirty) {
  CountingSetup s(4);
  EXPECT_EQ(s.stream->WriteAt(10, "new", 3), 3);
  s.lower->failWrites = true;
  EXPECT_EQ(s.stream->Flush(), 0);
  EXPECT_EQ(s.stream->GetCache()->DirtyCount(), 1);
  // Growth is tried before the cache is touched, so nothing is written and the size stays.
  EXPECT_EQ(s.stream->WriteAt(4 * kPage, "grow", 4), 0);  // the lower stream cannot grow
  EXPECT_EQ(s.stream->GetSize(), 4 * kPage);
  s.lower->failWrites = false;
  // The page stayed dirty after the failed flush, so a second flush can still deliver it.
  EXPECT_EQ(s.stream->Flush(), 1);
  EXPECT_EQ(std::string(s.bytes->begin() + 9, s.bytes->begin() + 14), "anewa");
}

TEST(CachedStreamTest, PositionsAndClosedState) {
  CountingSetup s(1);
  ASSERT_EQ(s.stream->Seek(100, SEEK_FROM_START), 1);
  EXPECT_EQ(s.stream->Seek(-10, SEEK_FROM_CURRENT), 1);
  EXPECT_EQ(s.stream->Tell(), 90);
  EXPECT_EQ(s.stream->Seek(-1, SEEK_FROM_END), 1);
  EXPECT_EQ(s.stream->Tell(), kPage - 1);
  // A seek to before the start is refused and leaves the position where it was.
  EXPECT_EQ(s.stream->Seek(-1, SEEK_FROM_START), 0);
  EXPECT_EQ(s.stream->Tell(), kPage - 1);
  EXPECT_EQ(s.stream->Close(), 1);
  char byte;
  EXPECT_EQ(s.stream->IsOpen(), 0);
  EXPECT_EQ(s.stream->ReadAt(0, &byte, 1), 0);
  EXPECT_EQ(s.stream->WriteAt(0, &byte, 1), 0);
  EXPECT_EQ(s.stream->Flush(), 0);
  EXPECT_EQ(s.stream->GetSize(), 0);
  // Closing a closed stream gives 0 here, unlike the container store, whose Close then gives 1.
  EXPECT_EQ(s.stream->Close(), 0);
}

TEST(CachedStreamTest, AReadOnlyStreamTakesNoWrites) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(100, 'a');
  CCachedStream stream(std::make_unique<CMemoryStream>(bytes), 0);
  ASSERT_EQ(stream.Open(u"memory", OPEN_READ), 1);
  EXPECT_EQ(stream.WriteAt(0, "x", 1), 0);
  // The refusal comes before a slot is taken, so no dirty page waits for a write-back to a
  // read-only file.
  EXPECT_EQ(stream.GetCache()->DirtyCount(), 0);
  EXPECT_EQ(stream.Close(), 1);
  EXPECT_EQ(std::count(bytes->begin(), bytes->end(), 'a'), 100);
}

TEST(PageSlotHashTest, MapsForgetsAndRefusesWhenFull) {
  CPageSlotHash hash(3, 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(hash.Insert(i * 3, i));  // one bucket
  // Four entries are the limit given above, so a fifth is refused until Remove frees one.
  EXPECT_FALSE(hash.Insert(100, 9));
  EXPECT_EQ(hash.Lookup(6), 2);
  hash.Remove(3);
  hash.Remove(-1);
  EXPECT_EQ(hash.Lookup(3), -1);
  // Removing key 3 from the shared bucket must leave its neighbours reachable.
  EXPECT_EQ(hash.Lookup(9), 3);
  // Cut to 32 bits this key would be 0, which is already mapped to slot 0; finding 1 shows that
  // the whole key is compared.
  EXPECT_TRUE(hash.Insert(int64_t{1} << 40, 1));
  EXPECT_EQ(hash.Lookup(int64_t{1} << 40), 1);
  EXPECT_EQ(NextPrimeAtLeast(2048), 2053);
  EXPECT_EQ(NextPrimeAtLeast(20), 23);
  EXPECT_EQ(NextPrimeAtLeast(0), 2);
}

// Random reads, writes, growths, flushes and reopens through a small cache give the same bytes
// as the same operations on a plain file stream.
class CachedStreamModelTest : public orvi::test::WithFaultFileSystem {};

TEST_F(CachedStreamModelTest, MatchesAPlainStream) {
  // The fixed seed repeats the same operations in each run, so a reported step number can be
  // reached again.
  std::mt19937 random(20240611);
  // Twelve slots are few beside a file that keeps growing, and a request of up to three pages can
  // touch four, so pages are evicted often.
  auto cached = std::make_unique<CCachedStream>(std::make_unique<CStdioFileStream>(), 12 * kPage);
  CStdioFileStream plain;
  ASSERT_EQ(cached->Open(u"/cached", OPEN_CREATE | OPEN_READWRITE), 1);
  ASSERT_EQ(plain.Open(u"/plain", OPEN_CREATE | OPEN_READWRITE), 1);
  std::vector<uint8_t> data(3 * kPage), a(3 * kPage), b(3 * kPage);
  for (int step = 0; step < 4000; ++step) {
    const int op = static_cast<int>(random() % 100);
    const int64_t size = plain.GetSize();
    ASSERT_EQ(cached->GetSize(), size) << "step " << step;
    if (op < 45) {
      // May start up to two pages past the end, leaving a gap that both streams must fill with
      // zeros.
      const int64_t at = static_cast<int64_t>(random() % static_cast<uint32_t>(size + 2 * kPage + 1));
      const int n = 1 + static_cast<int>(random() % data.size());
      for (int i = 0; i < n; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>(random());
      ASSERT_EQ(cached->WriteAt(at, data.data(), n), n) << "step " << step;
      ASSERT_EQ(plain.WriteAt(at, data.data(), n), n);
    } else if (op < 85) {
      const int64_t at = static_cast<int64_t>(random() % static_cast<uint32_t>(size + kPage + 1));
      const int n = 1 + static_cast<int>(random() % a.size());
      const int got = cached->ReadAt(at, a.data(), n);
      ASSERT_EQ(got, plain.ReadAt(at, b.data(), n)) << "step " << step;
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + got, b.begin())) << "step " << step;
    } else if (op < 92) {
      // Sizes here stay equal or grow, by less than five pages; shrinking is not exercised.
      const int64_t to = size + static_cast<int64_t>(random() % (5 * kPage));
      ASSERT_EQ(cached->SetSize(to), plain.SetSize(to));
    } else if (op < 97) {
      ASSERT_EQ(cached->Flush(), 1);
    } else {
      ASSERT_EQ(cached->Close(), 1);
      // Opened without OPEN_CREATE, so what is read next has to come from the file written before
      // the close.
      ASSERT_EQ(cached->Open(u"/cached", OPEN_READWRITE), 1);
    }
  }
  ASSERT_EQ(cached->Close(), 1);
  ASSERT_EQ(plain.Close(), 1);
  EXPECT_EQ(m_fs.GetFile("/cached"), m_fs.GetFile("/plain"));
}

}  // namespace
