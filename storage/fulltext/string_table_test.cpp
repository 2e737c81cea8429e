/*
 * Checks the string table first in memory, through the ids Add and Lookup give, then as an image
 * loaded and written back, and last bound to a store item through Create, Open and Flush. ImageOf
 * builds its expected bytes with the table's own ToImage, so the byte layout itself is pinned by
 * the golden dump, by one image laid out field by field and by the literal empty header. The
 * damage cases start from one good image and spoil one thing each.
 */
#include "storage/fulltext/string_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/containers/stream.h"
#include "storage/fulltext/item_store_fixture_for_tests.h"
#include "tests/support/fault_file_system_fixture.h"

namespace {

using orvi::test::BytesText;
using orvi::test::HexDump;
using orvi::test::ParseHexDump;
using orvi::test::ReadGoldenText;

const std::string kGoldenFolder = "storage/fulltext/testdata";

// The results of Add are not checked, so a repeated or refused string would be missing from the
// image without a failure here.
std::vector<uint8_t> ImageOf(std::initializer_list<std::u16string_view> strings) {
  CStringTable table;
  for (std::u16string_view s : strings) table.Add(s);
  return table.ToImage();
}

TEST(StringTableTest, StartAndEndTagsGetNeighbouringIds) {
  CStringTable table;
  EXPECT_EQ(table.Add(u"p"), 1);
  EXPECT_EQ(table.Lookup(u"p"), 1);
  EXPECT_EQ(table.Lookup(u"/p"), 2);
  EXPECT_EQ(table.Add(u"q"), 3);
  EXPECT_EQ(table.Lookup(u"/q"), 4);
  EXPECT_EQ(table.Lookup(u"P"), -1);
  EXPECT_EQ(table.Lookup(u""), -1);
  // A name already held is not appended again.
  EXPECT_EQ(table.Add(u"p"), 1);
  EXPECT_EQ(table.GetCount(), 2);
  // The pool is NUL-terminated: a NUL inside a name cannot be stored.
  EXPECT_EQ(table.Add(std::u16string_view(u"a\0b", 3)), -1);
  EXPECT_EQ(table.GetCount(), 2);
}

TEST(StringTableTest, AnEndTagAddedBeforeItsStartTagIsAStringOfItsOwn) {
  CStringTable table;
  EXPECT_EQ(table.Add(u"/p"), 1);
  // Lookup strips the "/" and asks for "p", which is not there.
  EXPECT_EQ(table.Lookup(u"/p"), -1);
  // One "/" is taken off and the rest equals the stored "/p" of value 1, so the id is 2 × 1.
  EXPECT_EQ(table.Lookup(u"//p"), 2);
  // Meeting the stray end tag again gives the same id, not a new string.
  EXPECT_EQ(table.Add(u"/p"), 1);
  EXPECT_EQ(table.Add(u"p"), 3);
  // The same text now answers 4, since "p" has value 2, although Add gave it 1. An id from Add for
  // a text with a leading "/" is therefore not one to cache.
  EXPECT_EQ(table.Lookup(u"/p"), 4);
}

TEST(StringTableTest, ManyNamesStayFindableAcrossBuckets) {
  CStringTable table;
  // 5000 names in 3001 buckets must share some of them, so a look-up has to tell apart names
  // within a bucket.
  for (int k = 0; k < 5000; ++k) ASSERT_EQ(table.Add(FormatText(u"t%d", k).view()), 2 * k + 1);
  for (int k = 0; k < 5000; k += 7) EXPECT_EQ(table.Lookup(FormatText(u"/t%d", k).view()), 2 * k + 2);
}

TEST(StringTableTest, TheGoldenImageLoadsAndWritesBackByteForByte) {
  const std::string golden = ReadGoldenText("string_table.hexdump", kGoldenFolder);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(HexDump(BytesText(ImageOf({u"a", u"bc"}))), golden);
  const std::string bytes = ParseHexDump(golden);
  CStringTable table;
  ASSERT_EQ(table.LoadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
  EXPECT_EQ(table.GetCount(), 2);
  EXPECT_EQ(table.Lookup(u"bc"), 3);
  EXPECT_EQ(table.Lookup(u"/a"), 2);
  // The extra 0 unit is not read into the pool, so writing back does not grow it.
  EXPECT_EQ(HexDump(BytesText(table.ToImage())), golden);
  EXPECT_EQ(table.Add(u"d"), 5);
  EXPECT_EQ(table.ToImage(), ImageOf({u"a", u"bc", u"d"}));
}

TEST(StringTableTest, AnImageWhosePoolGrewAtEveryFlushStillLoads) {
  // A pool that kept the extra unit of each earlier flush: a, 0, 0, b, 0, 0.
  std::vector<uint8_t> image;
  // Two items: the pool starts at 16 + 2 × 8 = 32 and has 6 units, or 12 bytes. The second string
  // starts at unit 3, not 2, so a gap between strings has to be accepted.
  for (uint32_t v : {STRING_TABLE_MAGIC, 2u, 32u, 12u, 0u, 1u, 3u, 2u}) orvi::AppendLE32(&image, v);
  orvi::AppendUtf16LE(&image, std::u16string_view(u"a\0\0b\0\0", 6));
  CStringTable table;
  ASSERT_EQ(table.LoadImage(image.data(), image.size()), 1);
  EXPECT_EQ(table.Lookup(u"a"), 1);
  EXPECT_EQ(table.Lookup(u"/b"), 4);
  EXPECT_EQ(table.Add(u"c"), 5);
}

// The good image has 44 bytes: the header, items at 16 and 24, and at 32 a pool of 6 units (a, 0,
// b, c, 0, 0). A count of 0x20000001 would give 8 bytes of items in 32-bit sums and seem to fit; a
// pool of 8 bytes ends right after "bc", before its NUL.
TEST(StringTableTest, DamagedImagesDoNotLoad) {
  const std::vector<uint8_t> good = ImageOf({u"a", u"bc"});
  auto with = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    orvi::StoreLE32(bytes.data() + offset, value);
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a short header", std::vector<uint8_t>(good.begin(), good.begin() + 15)},
      {"a wrong magic", with(0, 0xFEFF4449)},
      {"a negative count", with(4, 0xFFFFFFFF)},
      {"items past the image", with(4, 5)},
      {"items whose size wraps 32 bits", with(4, 0x20000001)},
      {"a pool offset inside the items", with(8, 24)},
      {"a negative pool offset", with(8, 0x80000000)},
      {"a pool past the image", with(12, 14)},
      {"an odd pool length", with(12, 11)},
      {"a string offset past the pool", with(24, 6)},
      {"a negative string offset", with(16, 0xFFFFFFFF)},
      {"a string inside the one before", with(24, 1)},
      {"a value out of its place", with(28, 3)},
      {"a last string with no NUL", with(12, 8)},
      {"a pool cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CStringTable table;
    // A name held beforehand shows that a failed load empties the table instead of leaving the old
    // content.
    table.Add(u"x");
    EXPECT_EQ(table.LoadImage(c.bytes.data(), c.bytes.size()), 0);
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(table.Lookup(u"x"), -1);
  }
  CStringTable table;
  // The size is that of a whole header, so the null pointer alone must cause the refusal.
  EXPECT_EQ(table.LoadImage(nullptr, 16), 0);
}

using StringTableStoreTest = orvi::test::WithOneItemStore;

TEST_F(StringTableStoreTest, CreateAddFlushAndOpenAgainWithoutGrowing) {
  CStringTable table;
  ASSERT_EQ(table.Create(m_store.get(), m_item), 1);
  EXPECT_EQ(ItemBytes(), (std::vector<uint8_t>{0x48, 0x44, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  CStringTable empty;
  ASSERT_EQ(empty.Open(m_store.get(), m_item), 1);
  EXPECT_EQ(empty.GetCount(), 0);

  table.Add(u"a");
  table.Add(u"bc");
  ASSERT_EQ(table.Flush(), 1);
  const std::vector<uint8_t> flushed = ItemBytes();
  EXPECT_EQ(flushed, ImageOf({u"a", u"bc"}));
  // Were the extra 0 unit read into the pool, each cycle would make the item 2 bytes longer.
  for (int cycle = 0; cycle < 3; ++cycle) {
    CStringTable reopened;
    ASSERT_EQ(reopened.Open(m_store.get(), m_item), 1);
    EXPECT_EQ(reopened.Lookup(u"/bc"), 4);
    ASSERT_EQ(reopened.Flush(), 1);
    EXPECT_EQ(ItemBytes(), flushed) << "cycle " << cycle;
  }
}

TEST_F(StringTableStoreTest, ADamagedItemFailsToOpenAndIsNotOverwritten) {
  std::vector<uint8_t> damaged = ImageOf({u"a", u"bc"});
  damaged[24] = 9;  // the second string's offset past the pool
  {
    // The block ends the stream's life before Open reads the item.
    const std::unique_ptr<CStream> item = m_store->OpenItem(m_item);
    ASSERT_EQ(item->SetSize(static_cast<int64_t>(damaged.size())), 1);
    ASSERT_EQ(item->WriteAt(0, damaged.data(), static_cast<int>(damaged.size())), static_cast<int>(damaged.size()));
  }
  CStringTable table;
  EXPECT_EQ(table.Open(m_store.get(), m_item), 0);
  // The failed Open leaves the table usable in memory but unbound, so Flush has nowhere to write
  // and the damaged bytes stay as they were.
  table.Add(u"x");
  EXPECT_EQ(table.Flush(), 0);
  EXPECT_EQ(ItemBytes(), damaged);
  EXPECT_EQ(table.Open(m_store.get(), m_item + 100), 0);
  EXPECT_EQ(table.Create(nullptr, m_item), 0);
  EXPECT_EQ(table.Flush(), 0);
}

}  // namespace
