/*
 * Tests the extent map against a paged file on the fault file system, with the fixture itself
 * acting as the map's host. A growth call on the map comes back to the fixture for regions, while
 * item bytes travel through MappedItemStream, which asks the map where each position lies and then
 * reads or writes the paged file there. The map's own item is a byte vector in memory, so a test
 * can compare what Flush wrote or put crafted bytes there before a Load. Every test loads a map
 * first, because Load gives it its host and the stream it flushes to.
 */
#include "storage/containers/extent_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/containers/memory_stream_for_tests.h"
#include "storage/containers/paged_file.h"
#include "tests/support/fault_file_system_fixture.h"

namespace {

using orvi::test::HexDump;
using orvi::test::ParseHexDump;
using orvi::test::ReadGoldenText;

constexpr int64_t kPage = PAGED_PAGE_SIZE;
constexpr int64_t kBlock = PAGED_BLOCK_SIZE;
constexpr int kMapItem = 3;

// A stream over one growable item: its bytes lie where the map locates them in the paged file.
class MappedItemStream : public CStream {
 public:
  MappedItemStream(CPagedFile* file, CExtentMap* map, int record, int64_t size)
      : m_file(file), m_map(map), m_record(record), m_size(size) {}
  int Read(void* buffer, int n) override {
    int done = 0;
    // A read may cross extents: 10000 bytes over runs of 8192 and 4096 take 8192 in the first turn
    // and 1808 in the second. The loop moves on by what Locate puts in left, so a left of 0 beside
    // a valid offset would keep it turning for ever.
    while (done < n && m_position < m_size) {
      int64_t left = 0;
      const int64_t at = m_map->Locate(m_record, m_position, &left);
      if (at < 0) break;
      const int take = static_cast<int>(std::min<int64_t>({left, n - done, m_size - m_position}));
      if (m_file->Read(at, static_cast<uint8_t*>(buffer) + done, take) != take) break;
      done += take;
      m_position += take;
    }
    return done;
  }
  // The limit is the allocation and not m_size: a write past the end of the item goes on while
  // Locate finds room, then raises m_size. When the record runs out of extents the count comes
  // back short, so the map has to be grown before the item is written.
  int Write(const void* data, int n) override {
    int done = 0;
    while (done < n) {
      int64_t left = 0;
      const int64_t at = m_map->Locate(m_record, m_position, &left);
      if (at < 0) break;
      const int take = static_cast<int>(std::min<int64_t>(left, n - done));
      if (m_file->Write(at, static_cast<const uint8_t*>(data) + done, take) != take) break;
      done += take;
      m_position += take;
    }
    m_size = std::max(m_size, m_position);
    return done;
  }
  int IsOpen() override { return 1; }
  int Close() override { return 0; }
  int Open(const CString&, int) override { return 0; }
  int Flush() override { return 1; }
  int64_t Tell() override { return m_position; }
  int SetSize(int64_t size) override {
    m_size = size;
    return 1;
  }
  int64_t GetSize() override { return m_size; }
  int Seek(int64_t offset, int origin) override {
    return ResolveSeekPosition(offset, origin, m_position, m_size, &m_position) ? 1 : 0;
  }

 private:
  CPagedFile* m_file;
  CExtentMap* m_map;
  int m_record;
  int64_t m_size;
  int64_t m_position = 0;
};

// The map over a paged file of the fault file system, its item kept in memory, and items whose
// sizes the test sets. Regions are given back at once.
class ExtentMapTest : public orvi::test::WithFaultFileSystem, public CExtentMapHost {
 protected:
  void SetUp() override {
    ASSERT_EQ(CPagedFile::Create(u"/x.dat"), 1);
    ASSERT_EQ(m_file.Open(u"/x.dat", OPEN_READWRITE), 1);
    *m_mapBytes = {0x55, 0x55, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  }

  int64_t AllocateRegion(int64_t size) override { return m_file.Allocate(size); }
  // Freeing at once lets the next allocation reuse the pages, which the expected page numbers
  // below count on; a release the paged file refuses fails the test.
  void ReleaseRegion(int64_t offset, int64_t size) override { EXPECT_EQ(m_file.Free(offset, size), 1); }
  int WriteRegion(int64_t offset, const void* data, int n) override { return m_file.Write(offset, data, n); }
  // Items are looked up in m_map even when another map, such as reloaded, is the one asking. A
  // stream opened during a growth of m_map locates its bytes by the record as it stands at that
  // moment, so the old tail must still be listed when it is read.
  std::unique_ptr<CStream> OpenItemStream(int id) override {
    if (id == kMapItem) return std::make_unique<CMemoryStream>(m_mapBytes);
    ++m_itemOpens;
    for (int r = 1; r < m_map.RecordCount(); ++r) {
      if (m_map.RecordItemId(r) == id) return std::make_unique<MappedItemStream>(&m_file, &m_map, r, m_sizes[id]);
    }
    return nullptr;
  }
  // A test that sets m_fileLength can describe extents far beyond the real file, gigabytes in one
  // case, without the file having to grow.
  int64_t FileLength() override { return m_fileLength > 0 ? m_fileLength : m_file.GetSize(); }

  std::string ItemBytes(int record, int id) {
    MappedItemStream stream(&m_file, &m_map, record, m_sizes[id]);
    std::string bytes(static_cast<size_t>(m_sizes[id]), '\0');
    EXPECT_EQ(stream.ReadAt(0, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    return bytes;
  }
  void WriteItem(int record, int id, const std::string& bytes) {
    MappedItemStream stream(&m_file, &m_map, record, m_sizes[id]);
    ASSERT_EQ(stream.WriteAt(0, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    m_sizes[id] = std::max<int64_t>(m_sizes[id], static_cast<int64_t>(bytes.size()));
  }
  static std::vector<CExtent> ExtentsOf(const CExtentMap& map, int record) {
    const std::span<const CExtent> extents = map.Extents(record);
    return {extents.begin(), extents.end()};
  }
  std::string MapBytes() const { return std::string(m_mapBytes->begin(), m_mapBytes->end()); }

  CPagedFile m_file{std::make_unique<CStdioFileStream>()};
  CExtentMap m_map;
  // Shared with the memory stream the map holds: what Flush writes shows here, and what a test
  // stores here is what the next Load reads.
  std::shared_ptr<std::vector<uint8_t>> m_mapBytes = std::make_shared<std::vector<uint8_t>>();
  std::map<int, int64_t> m_sizes;
  int m_itemOpens = 0;
  int64_t m_fileLength = 0;
};

TEST_F(ExtentMapTest, TheWorkedGrowthSequenceAndTheGoldenMap) {
  ASSERT_EQ(m_map.Load(this, kMapItem), 1);
  const int record = m_map.AddStream(4);
  EXPECT_EQ(record, 1);

  // 12288 bytes are three pages, which split into runs of two and one, the larger first. Neither
  // fills a block, so there is no last big extent.
  EXPECT_EQ(m_map.Grow(record, 12288), 1);
  EXPECT_EQ(ExtentsOf(m_map, record), (std::vector<CExtent>{{6, 2}, {3, 1}}));
  EXPECT_EQ(m_map.LastBigExtent(record), -1);
  // 10000 bytes reach past the first run's 8192, so moving the tail has to read from both runs.
  std::string content(10000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + 1);
  WriteItem(record, 4, content);

  // The tail's bytes move into a new big block and its page runs are given back; the rest of
  // the growth becomes a new tail in the same pages.
  EXPECT_EQ(m_map.Grow(record, 0x20000), 1);
  // 12288 + 0x20000 bytes are 35 pages: 32 fill the block at page 32 and the remaining 3 split
  // again into 2 and 1.
  EXPECT_EQ(ExtentsOf(m_map, record), (std::vector<CExtent>{{32, 32}, {6, 2}, {3, 1}}));
  EXPECT_EQ(m_map.LastBigExtent(record), 0);
  EXPECT_EQ(m_map.Allocated(record), 0x20000 + 12288);
  EXPECT_EQ(ItemBytes(record, 4), content);

  ASSERT_EQ(m_map.Flush(), 1);
  const std::string golden = ReadGoldenText("grown_extent_map.hexdump");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(HexDump(MapBytes()), golden);

  // The golden map reads back into the same records and encodes to the same bytes.
  const std::string goldenBytes = ParseHexDump(golden);
  m_mapBytes->assign(goldenBytes.begin(), goldenBytes.end());
  CExtentMap reloaded;
  ASSERT_EQ(reloaded.Load(this, kMapItem), 1);
  EXPECT_EQ(ExtentsOf(reloaded, 1), ExtentsOf(m_map, 1));
  EXPECT_EQ(reloaded.RecordItemId(1), 4);
  const std::vector<uint8_t> encoded = reloaded.Encode();
  EXPECT_EQ(HexDump(std::string(encoded.begin(), encoded.end())), golden);
}

TEST_F(ExtentMapTest, LocateAtExtentBordersAndPastTheAllocation) {
  ASSERT_EQ(m_map.Load(this, kMapItem), 1);
  const int record = m_map.AddStream(4);
  ASSERT_EQ(m_map.Grow(record, 12288), 1);  // 8192 at page 6, then 4096 at page 3
  int64_t left = 0;
  // Locate answers for one extent at a time. Position 8191 is the last byte of the first run, so 1
  // byte is left; 8192 already belongs to the next run, at another place in the file.
  EXPECT_EQ(m_map.Locate(record, 0, &left), 6 * kPage);
  EXPECT_EQ(left, 8192);
  EXPECT_EQ(m_map.Locate(record, 8191, &left), 6 * kPage + 8191);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(m_map.Locate(record, 8192, &left), 3 * kPage);
  EXPECT_EQ(left, 4096);
  EXPECT_EQ(m_map.Locate(record, 12288, &left), -1);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(m_map.Locate(record, -1, &left), -1);
  EXPECT_EQ(m_map.Locate(7, 0, &left), -1);
  EXPECT_EQ(m_map.Grow(0, 4096), 0);      // the placeholder takes no extents
  EXPECT_EQ(m_map.Grow(record, 100), 0);  // not whole pages
  EXPECT_EQ(m_map.Grow(record, 0), 0);
}

TEST_F(ExtentMapTest, InterleavedGrowthAndReleaseKeepEachRecordsExtents) {
  // Records growing by turns, one released and grown again: each keeps its own extents in
  // order, bytes and all, and the map reads back as it was written.
  ASSERT_EQ(m_map.Load(this, kMapItem), 1);
  const int a = m_map.AddStream(4);
  const int b = m_map.AddStream(5);
  const int c = m_map.AddStream(6);
  // Taking turns puts each record's next extent behind those of the others, so the runs in the
  // shared array have to move to stay in one piece.
  for (int round = 0; round < 6; ++round) {
    for (int record : {a, b, c}) ASSERT_EQ(m_map.Grow(record, kPage), 1);
  }
  const std::string content(static_cast<size_t>(6 * kPage), 'b');
  WriteItem(b, 5, content);
  ASSERT_EQ(m_map.Release(a), 1);
  ASSERT_EQ(m_map.Grow(c, 2 * kPage), 1);
  ASSERT_EQ(m_map.Grow(a, kPage), 1);
  ASSERT_EQ(m_map.Grow(b, kBlock), 1);  // the tail moves into whole blocks
  EXPECT_EQ(m_map.Allocated(a), kPage);
  EXPECT_EQ(m_map.Allocated(b), kBlock + 6 * kPage);
  EXPECT_EQ(m_map.Allocated(c), 8 * kPage);
  EXPECT_EQ(ItemBytes(b, 5), content);
  for (int record : {a, b, c}) {
    int64_t sum = 0;
    for (const CExtent& extent : m_map.Extents(record)) sum += extent.pageCount * kPage;
    EXPECT_EQ(sum, m_map.Allocated(record)) << record;
  }
  ASSERT_EQ(m_map.Flush(), 1);
  CExtentMap reloaded;
  ASSERT_EQ(reloaded.Load(this, kMapItem), 1);
  for (int record : {a, b, c}) EXPECT_EQ(ExtentsOf(reloaded, record), ExtentsOf(m_map, record)) << record;
  EXPECT_EQ(reloaded.Encode(), m_map.Encode());
}

TEST_F(ExtentMapTest, RecordsWithoutExtentsWriteNoExtentArray) {
  ASSERT_EQ(m_map.Load(this, kMapItem), 1);
  // The first AddStream also makes placeholder record 0, so two calls leave three records: 20
  // header bytes and 3 x 20 record bytes.
  m_map.AddStream(4);
  m_map.AddStream(5);
  ASSERT_EQ(m_map.Flush(), 1);
  const std::vector<uint8_t> bytes = *m_mapBytes;
  ASSERT_EQ(bytes.size(), 20u + 3 * 20u);
  EXPECT_EQ(orvi::LoadLE32(bytes.data() + 4), 0u);   // extent offset
  EXPECT_EQ(orvi::LoadLE32(bytes.data() + 8), 20u);  // record offset
  EXPECT_EQ(orvi::LoadLE32(bytes.data() + 12), 0u);
  EXPECT_EQ(orvi::LoadLE32(bytes.data() + 16), 3u);
  // A record's fields are the first extent, the extent count, the item id, the last big extent and
  // the allocation, 4 bytes each; record 1 starts at 20 + 20 = 40.
  EXPECT_EQ(orvi::LoadLE32(bytes.data() + 20 + 12), 0xFFFFFFFFu);  // placeholder: no big extent
  EXPECT_EQ(orvi::LoadLE32(bytes.data() + 40 + 8), 4u);
}

TEST_F(ExtentMapTest, AnItemCutShortBeforeItsTailCopiesNothing) {
  ASSERT_EQ(m_map.Load(this, kMapItem), 1);
  const int record = m_map.AddStream(4);
  ASSERT_EQ(m_map.Grow(record, 0x10000), 1);
  // With a size of 0 the item's stream has nothing to read, and the growth must still succeed: 16
  // tail pages and 32 new ones become one block and a tail of 16.
  m_sizes[4] = 0;
  ASSERT_EQ(m_map.Grow(record, 0x20000), 1);
  EXPECT_EQ(ExtentsOf(m_map, record), (std::vector<CExtent>{{32, 32}, {16, 16}}));
  EXPECT_EQ(m_map.Allocated(record), 0x30000);
  // A long growth from nothing is one big extent and its tail.
  const int other = m_map.AddStream(5);
  // 103 pages are three whole blocks in a single run of 96, and the other 7 split by powers of two
  // into 4, 2 and 1.
  ASSERT_EQ(m_map.Grow(other, 3 * kBlock + 7 * kPage), 1);
  ASSERT_EQ(m_map.Extents(other).size(), 4u);
  EXPECT_EQ(m_map.Extents(other)[0].pageCount, 96);
  EXPECT_EQ(m_map.Extents(other)[1].pageCount, 4);
  EXPECT_EQ(m_map.Extents(other)[2].pageCount, 2);
  EXPECT_EQ(m_map.Extents(other)[3].pageCount, 1);
}

TEST_F(ExtentMapTest, AllocationsOfTwoGigabytesOrMoreAreSummedInSixtyFourBits) {
  // One big extent of 2^31 + 0x20000 bytes at block 1: its low 32 bits read as a signed number
  // would be negative.
  constexpr int64_t kBig = (int64_t{1} << 31) + kBlock;
  m_fileLength = kBlock + kBig;
  std::vector<uint8_t>& map = *m_mapBytes;
  map.clear();
  // In order: the header, one extent of 524320 pages from page 32, the placeholder record and
  // record 1. The record holds the low 32 bits of the size, 0x80020000, while Allocated must give
  // the full sum of the extents.
  for (uint32_t v : {EXTENT_MAP_MAGIC, 20u, 28u, 1u, 2u, 32u, static_cast<uint32_t>(kBig / kPage), 0u, 0u, 0u,
                     0xFFFFFFFFu, 0u, 0u, 1u, 4u, 0u, static_cast<uint32_t>(kBig)}) {
    orvi::AppendLE32(&map, v);
  }
  ASSERT_EQ(m_map.Load(this, kMapItem), 1);
  EXPECT_EQ(m_map.Allocated(1), kBig);
  int64_t left = 0;
  EXPECT_EQ(m_map.Locate(1, kBig - 1, &left), kBlock + kBig - 1);
  EXPECT_EQ(left, 1);
  m_sizes[4] = 0;
  ASSERT_EQ(m_map.Grow(1, 4096), 1);  // a tail on top of whole blocks, not a negative one
  EXPECT_EQ(m_map.Allocated(1), kBig + 4096);
  ASSERT_EQ(m_map.Extents(1).size(), 2u);
  EXPECT_EQ(m_map.Extents(1)[1].pageCount, 1);
  const std::vector<uint8_t> bytes = m_map.Encode();
  EXPECT_EQ(orvi::LoadLE32(bytes.data() + bytes.size() - 4), static_cast<uint32_t>(kBig + 4096));
}

// Crafted maps, each a change of a valid one with two records: record 1 has a big extent at
// block 1 and a tail page at page 3.
struct MapDamage {
  const char* name;
  size_t at;  // byte offset of a 32-bit field, or SIZE_MAX to cut the map at `value`
  uint32_t value;
};

TEST_F(ExtentMapTest, LoadRefusesCraftedMaps) {
  // header 20, extents at 20 (2 x 8), records at 36 (2 x 20): 76 bytes
  const std::vector<uint32_t> valid = {EXTENT_MAP_MAGIC, 20, 36, 2, 2, 32, 32,     3, 1, 0, 0, 0,
                                       0xFFFFFFFF,       0,  0,  2, 4, 0,  0x21000};
  // Record 1 starts at 56. With an extent count of 8, for example, the extents would end at 20 +
  // 64 = 84, past the 76 bytes of the item; with 3 records the record array would end at 36 + 60 =
  // 96.
  const MapDamage damages[] = {
      {"wrong magic", 0, 0xFEFF3333},
      {"negative extent count", 12, 0xFFFFFFFF},
      {"negative record count", 16, 0x80000000},
      {"extent array past the item", 12, 8},
      {"record array past the item", 16, 3},
      {"extent array over the header", 4, 4},
      {"record offset past the item", 8, 0xFFFFFFF0},
      {"record's extents past the array", 56 + 4, 3},
      {"record's first extent negative", 56, 0xFFFFFFFF},
      {"first extent far past the array", 56, 0x7FFFFFFF},
      {"last big extent past the record", 56 + 12, 2},
      {"last big extent below -1", 56 + 12, 0xFFFFFFFE},
      {"extent past the file", 20, 128},
      {"extent on the header page", 28, 0},
      {"empty extent", 32, 0},
      {"big extent not whole blocks", 24, 33},
      {"tail run not a power of two", 32, 3},
      {"tail run of two pages at an odd page", 32, 2},
      {"allocation not the extents' sum", 56 + 16, 0x22000},
      {"cut inside the header", SIZE_MAX, 19},
      {"cut inside the records", SIZE_MAX, 70},
  };
  // Four blocks are 128 pages, so page 128 is the first one past the file, while the valid extents
  // at pages 32 to 63 and 3 fit.
  m_fileLength = 4 * kBlock;
  for (const MapDamage& damage : damages) {
    m_mapBytes->clear();
    for (uint32_t v : valid) orvi::AppendLE32(m_mapBytes.get(), v);
    if (damage.at == SIZE_MAX) {
      m_mapBytes->resize(damage.value);
    } else {
      orvi::StoreLE32(m_mapBytes->data() + damage.at, damage.value);
    }
    CExtentMap map;
    EXPECT_EQ(map.Load(this, kMapItem), 0) << damage.name;
    EXPECT_EQ(map.RecordCount(), 0) << damage.name;
    EXPECT_FALSE(map.IsLoaded());
  }
  m_mapBytes->clear();
  for (uint32_t v : valid) orvi::AppendLE32(m_mapBytes.get(), v);
  CExtentMap map;
  EXPECT_EQ(map.Load(this, kMapItem), 1);
  EXPECT_EQ(map.Allocated(1), 0x21000);
  EXPECT_EQ(map.Load(this, 99), 0);  // no such item
}

}  // namespace
