/*
 * Tests the unit allocator through its public calls: the order in which units are handed out,
 * growth, the stored bytes, the bounds of reads and writes, and the refusal of damaged items. The
 * fixture gives each test a new stream of 512 units in a segmented item store. Tests that reopen
 * the stream flush it first, then open a second object on the same data item, so what they see
 * comes from the stored bitmap and not from the first object's memory.
 */
#include "storage/fulltext/posting_page_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "tests/support/fault_file_system_fixture.h"

namespace {

using orvi::test::BytesText;
using orvi::test::HexDump;
using orvi::test::ReadGoldenText;

const std::string kGoldenFolder = "storage/fulltext/testdata";

class PostingPageStreamTest : public orvi::test::WithFaultFileSystem {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_SEGMENTED, u"/segment.data"));
    m_store = NewItemStore(STORE_KIND_SEGMENTED);
    ASSERT_EQ(m_store->Open(u"/segment.data", OPEN_READWRITE), 1);
    m_dataItem = m_store->AddItem(0);
    ASSERT_EQ(m_pages.Create(m_store.get(), m_dataItem), 1);
  }

  // Reads through a stream of its own, so it shows what the item holds; allocations not yet
  // flushed do not appear in the bitmap item's bytes.
  std::vector<uint8_t> ItemBytes(int id) {
    const std::unique_ptr<CStream> item = m_store->OpenItem(id);
    std::vector<uint8_t> bytes(static_cast<size_t>(item->GetSize()));
    if (!bytes.empty()) item->ReadAt(0, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
  }

  int64_t DataItemSize() { return m_store->OpenItem(m_dataItem)->GetSize(); }

  // Declared before m_pages and so destroyed after it, as the stream needs its store to outlive
  // it.
  std::unique_ptr<CItemStore> m_store;
  int m_dataItem = 0;
  CPostingPageStream m_pages;
};

TEST_F(PostingPageStreamTest, UnitOneComesFirstAndAFreedUnitIsHandedOutAgain) {
  EXPECT_EQ(m_pages.Allocate(), 1);
  EXPECT_EQ(m_pages.Free(1), 1);
  EXPECT_EQ(m_pages.Allocate(), 1);
  EXPECT_EQ(m_pages.Allocate(), 2);
  EXPECT_EQ(m_pages.Allocate(), 3);
  // The hint drops from 4 to 2. Once 2 is taken again the search starts at 3, finds it used and
  // answers 4.
  ASSERT_EQ(m_pages.Free(2), 1);
  EXPECT_EQ(m_pages.Allocate(), 2);
  EXPECT_EQ(m_pages.Allocate(), 4);
  EXPECT_EQ(m_pages.Free(0), 0);  // the header's unit is never handed out, nor taken back
  EXPECT_TRUE(m_pages.IsUsed(0));
  // A new stream has units 0 to 511, so 512 is the first number outside it.
  EXPECT_EQ(m_pages.Free(512), 0);
}

TEST_F(PostingPageStreamTest, TheFiveHundredTwelfthAllocationGrowsTheDataItem) {
  EXPECT_EQ(DataItemSize(), 0x20000);
  // Unit 0 is taken from the start, so 511 allocations fill the 512 units.
  for (int unit = 1; unit < 512; ++unit) ASSERT_EQ(m_pages.Allocate(), unit);
  // Handing out the last unit does not grow the item; the next request, finding none free, does.
  EXPECT_EQ(DataItemSize(), 0x20000);
  EXPECT_EQ(m_pages.Allocate(), 512);
  EXPECT_EQ(DataItemSize(), 0x40000);
  EXPECT_EQ(m_pages.GetUnitCount(), 1024);
  EXPECT_FALSE(m_pages.IsUsed(513));
  // The grown stream keeps its units across flush and reopen.
  ASSERT_EQ(m_pages.Free(300), 1);
  ASSERT_EQ(m_pages.Flush(), 1);
  CPostingPageStream reopened;
  ASSERT_EQ(reopened.Open(m_store.get(), m_dataItem), 1);
  EXPECT_EQ(reopened.GetUnitCount(), 1024);
  // The reopened stream searches from unit 1 again, so it meets the gap at 300 first and then
  // passes the used units up to 512.
  EXPECT_EQ(reopened.Allocate(), 300);
  EXPECT_EQ(reopened.Allocate(), 513);
}

TEST_F(PostingPageStreamTest, HeaderAndBitmapMatchTheGoldenFilesAndSurviveReopen) {
  // Units 0 to 9 without 3 reach into a second bitmap byte and show the bit order: the first byte
  // is 0xEF, the second 0xC0.
  for (int unit = 1; unit <= 9; ++unit) ASSERT_EQ(m_pages.Allocate(), unit);
  ASSERT_EQ(m_pages.Free(3), 1);
  ASSERT_EQ(m_pages.Flush(), 1);
  const std::vector<uint8_t> data = ItemBytes(m_dataItem);
  EXPECT_EQ(HexDump(BytesText(std::vector<uint8_t>(data.begin(), data.begin() + 256))),
            ReadGoldenText("posting_page_unit0.hexdump", kGoldenFolder));
  EXPECT_EQ(HexDump(BytesText(ItemBytes(m_pages.GetBitmapItemId()))),
            ReadGoldenText("posting_page_bitmap.hexdump", kGoldenFolder));

  CPostingPageStream reopened;
  ASSERT_EQ(reopened.Open(m_store.get(), m_dataItem), 1);
  // Units 10 and 11 check that nothing past the last allocation is marked.
  for (int unit = 0; unit < 12; ++unit) EXPECT_EQ(reopened.IsUsed(unit), unit != 3 && unit <= 9) << unit;
  EXPECT_EQ(reopened.Allocate(), 3);
  EXPECT_EQ(reopened.Allocate(), 10);
}

TEST_F(PostingPageStreamTest, ReadsAndWritesStayInsideOneHandedOutUnit) {
  const int unit = m_pages.Allocate();
  const std::vector<uint8_t> bytes(256, 0xAB);
  EXPECT_TRUE(m_pages.Write(unit, 0, bytes.data(), 256));
  // 250 + 6 ends exactly at the unit's last byte; the first refused case below is one byte longer.
  EXPECT_TRUE(m_pages.Write(unit, 250, bytes.data(), 6));
  std::vector<uint8_t> read(256);
  EXPECT_TRUE(m_pages.Read(unit, read.data(), 256));
  EXPECT_EQ(read, bytes);
  const struct {
    const char* what;
    int unit;
    int offset;
    int n;
  } refused[] = {
      {"past the unit's end", unit, 250, 7}, {"a negative offset", unit, -1, 1}, {"the header's unit", 0, 8, 1},
      {"a unit past the stream", 512, 0, 1}, {"a negative unit", -1, 0, 1},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(m_pages.Write(c.unit, c.offset, bytes.data(), c.n)) << c.what;
    // Read has no offset and starts at the unit's first byte, so a case refused for its offset
    // says nothing about it: 7 bytes of a good unit would be read.
    if (c.offset == 0) {
      EXPECT_FALSE(m_pages.Read(c.unit, read.data(), c.n)) << c.what;
    }
  }
  EXPECT_FALSE(m_pages.Read(unit, read.data(), 257));
  // The header survived every refused write.
  EXPECT_EQ(orvi::LoadLE32(ItemBytes(m_dataItem).data()), POSTING_PAGE_STREAM_MAGIC);
}

TEST_F(PostingPageStreamTest, DamagedItemsFailToOpen) {
  ASSERT_EQ(m_pages.Flush(), 1);
  const int bitmapItem = m_pages.GetBitmapItemId();
  const std::vector<uint8_t> data = ItemBytes(m_dataItem);
  const std::vector<uint8_t> bitmap = ItemBytes(bitmapItem);
  // Changes four bytes in a copy of the sound data item: offset 0 is the magic, offset 4 the
  // bitmap item's id.
  auto dataWith = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = data;
    orvi::StoreLE32(bytes.data() + offset, value);
    return bytes;
  };
  // Each case breaks one condition and leaves the others met, so that check alone can refuse it.
  // 255 bytes hold no whole unit, and 63 bitmap bytes cover 504 of the 512 units.
  const struct {
    const char* what;
    std::vector<uint8_t> data;
    std::vector<uint8_t> bitmap;
  } cases[] = {
      {"a wrong magic", dataWith(0, 0xFEFF4448), bitmap},
      {"a bitmap item that does not exist", dataWith(4, 999), bitmap},
      {"the data item named as its own bitmap", dataWith(4, static_cast<uint32_t>(m_dataItem)), bitmap},
      {"no whole unit", std::vector<uint8_t>(data.begin(), data.begin() + 255), bitmap},
      {"a bitmap shorter than one bit per unit", data, std::vector<uint8_t>(bitmap.begin(), bitmap.begin() + 63)},
      {"the header's unit marked free", data, std::vector<uint8_t>(4096, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<CStream> dataStream = m_store->OpenItem(m_dataItem);
    const std::unique_ptr<CStream> bitmapStream = m_store->OpenItem(bitmapItem);
    // Both items are resized and rewritten for each case, since an earlier case may have shortened
    // one of them or left its damage there.
    ASSERT_EQ(dataStream->SetSize(static_cast<int64_t>(c.data.size())), 1);
    ASSERT_EQ(dataStream->WriteAt(0, c.data.data(), static_cast<int>(c.data.size())), static_cast<int>(c.data.size()));
    ASSERT_EQ(bitmapStream->SetSize(static_cast<int64_t>(c.bitmap.size())), 1);
    ASSERT_EQ(bitmapStream->WriteAt(0, c.bitmap.data(), static_cast<int>(c.bitmap.size())),
              static_cast<int>(c.bitmap.size()));
    CPostingPageStream pages;
    EXPECT_EQ(pages.Open(m_store.get(), m_dataItem), 0);
    // A refused Open must leave the stream closed, which Allocate and Flush report by their
    // failure values.
    EXPECT_EQ(pages.Allocate(), -1);
    EXPECT_EQ(pages.Flush(), 0);
  }
  CPostingPageStream missing;
  EXPECT_EQ(missing.Open(m_store.get(), 999), 0);
}

}  // namespace
