/*
 * Checks the position table first in memory and then through a store item. Most tests share the
 * table from FourDocuments, whose gaps in positions and rows give two runs and positions that no
 * document covers. The in-memory tests cover run building, both lookups, the golden byte layout
 * and the rejection of damaged bytes. The store tests then follow the binding: what Create, Write
 * and Open leave in the item, and that a failed Open cannot lead to a later overwrite.
 */
#include "storage/fulltext/position_table.h"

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
using TableRun = CPositionTable::Run;

// Rows 5, 6, 7 and 9 as documents of 3, 1, 4 and 2 characters, two empty positions between.
CPositionTable FourDocuments() {
  // The documents cover positions 0-2, 5, 8-11 and 14-15, so the end position is 14 + 2 = 16.
  CPositionTable table;
  table.AddDocument(5, 0, 3);
  table.AddDocument(6, 5, 1);
  table.AddDocument(7, 8, 4);
  table.AddDocument(9, 14, 2);
  return table;
}

TEST(PositionTableTest, ConsecutiveRowsShareARunAndAGapStartsAnother) {
  const CPositionTable table = FourDocuments();
  // Rows 5, 6 and 7 follow one another and share the run from document 0; row 9 skips row 8, so
  // document 3 opens its own run.
  EXPECT_EQ(table.GetRuns(), (std::vector<TableRun>{{0, 3, 5}, {3, 1, 9}}));
  EXPECT_EQ(table.DocumentToRow(0), 5);
  EXPECT_EQ(table.DocumentToRow(2), 7);
  EXPECT_EQ(table.DocumentToRow(3), 9);
  EXPECT_EQ(table.DocumentToRow(4), -1);
  EXPECT_EQ(table.DocumentToRow(-1), -1);
  // The list is neither sorted nor wholly inside the table: each entry is mapped in place, and
  // index 4, which no run covers, becomes -1.
  std::vector<int32_t> indexes{3, 0, 4};
  table.MapDocumentsToRows(&indexes);
  EXPECT_EQ(indexes, (std::vector<int32_t>{9, 5, -1}));
}

TEST(PositionTableTest, OneRunFromRowZeroMapsDocumentsUnchanged) {
  CPositionTable table;
  // The starts lie 3 apart with 1 term each; gaps between positions do not split a run, only gaps
  // between rows do.
  for (int row = 0; row < 3; ++row) table.AddDocument(row, 3 * row, 1);
  EXPECT_EQ(table.GetRuns(), (std::vector<TableRun>{{0, 3, 0}}));
  std::vector<int32_t> indexes{2, 0, 1};
  table.MapDocumentsToRows(&indexes);
  EXPECT_EQ(indexes, (std::vector<int32_t>{2, 0, 1}));
}

TEST(PositionTableTest, FindDocumentScansForwardAndReportsPastTheEnd) {
  const CPositionTable table = FourDocuments();
  // Position 4 lies in the gap after document 0 and still gives 0; 13 likewise gives 2. The hint 3
  // with position 2 stays at 3 because the scan does not go back, and the hint -5 scans from 0.
  const struct {
    int hint;
    int32_t position;
    int expected;
  } cases[] = {
      {0, 0, 0}, {0, 4, 0}, {0, 5, 1}, {0, 13, 2}, {1, 14, 3}, {0, 16, 3}, {0, 17, 4}, {3, 2, 3}, {-5, 6, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table.FindDocument(c.hint, c.position), c.expected) << c.hint << " " << c.position;
  }
  EXPECT_EQ(table.GetEndPosition(), 16);
  EXPECT_EQ(table.GetDocumentStart(3), 14);
  EXPECT_EQ(table.GetDocumentStart(4), -1);
}

TEST(PositionTableTest, TheGoldenTableLoadsAndWritesBackByteForByte) {
  const std::string golden = ReadGoldenText("position_table.hexdump", kGoldenFolder);
  ASSERT_FALSE(golden.empty());
  // Compares the writer with the golden text on its own, so that a mistake made alike in ToBytes
  // and Load cannot hide in a round trip.
  EXPECT_EQ(HexDump(BytesText(FourDocuments().ToBytes())), golden);
  const std::string bytes = ParseHexDump(golden);
  CPositionTable table;
  ASSERT_TRUE(table.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(table.GetRuns(), FourDocuments().GetRuns());
  EXPECT_EQ(table.GetDocumentCount(), 4);
  EXPECT_EQ(table.GetEndPosition(), 16);
  EXPECT_EQ(HexDump(BytesText(table.ToBytes())), golden);
}

TEST(PositionTableTest, DamagedBytesDoNotLoad) {
  const std::vector<uint8_t> good = FourDocuments().ToBytes();
  // Changes one 32-bit field in a copy of the good bytes. The header fields lie at 0, 4, 8 and 12,
  // the four starts at 16 to 28, and the runs from 32.
  auto with = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    orvi::StoreLE32(bytes.data() + offset, value);
    return bytes;
  };
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  // The good table is 56 bytes long. A document count of 5 would need 60. The run count 0x15555556
  // times 12 is 2^32 + 8, which 32 bits would cut to 8. The start at offset 24 is the third: 4
  // there falls below the second start, 5.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a short header", std::vector<uint8_t>(good.begin(), good.begin() + 15)},
      {"a wrong magic", with(0, 0xFEFF4456)},
      {"a negative document count", with(4, 0xFFFFFFFF)},
      {"a negative run count", with(12, 0x80000000)},
      {"a document count past the length", with(4, 5)},
      {"a run count whose size wraps 32 bits", with(12, 0x15555556)},
      {"a negative first start", with(16, 0xFFFFFC00)},
      {"a start below the one before", with(24, 4)},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"one byte long", longer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled beforehand, so the checks below show that a failed Load also drops what the table
    // held.
    CPositionTable table = FourDocuments();
    EXPECT_FALSE(table.Load(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(table.GetDocumentCount(), 0);
    EXPECT_TRUE(table.GetRuns().empty());
  }
}

using PositionTableStoreTest = orvi::test::WithOneItemStore;

TEST_F(PositionTableStoreTest, CreateWriteAndOpenAgain) {
  CPositionTable table;
  ASSERT_EQ(table.Create(m_store.get(), m_item), 1);
  // Create alone already stores the 16-byte header: the magic in little-endian order, then zero
  // for both counts and the end position.
  EXPECT_EQ(ItemBytes(), (std::vector<uint8_t>{0x55, 0x44, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  table.AddDocument(5, 0, 3);
  table.AddDocument(6, 5, 1);
  table.AddDocument(7, 8, 4);
  table.AddDocument(9, 14, 2);
  ASSERT_EQ(table.Write(), 1);
  EXPECT_EQ(ItemBytes(), FourDocuments().ToBytes());
  // A second table object reads the item, so the result rests on the stored bytes and not on the
  // first table's memory.
  CPositionTable reopened;
  ASSERT_EQ(reopened.Open(m_store.get(), m_item), 1);
  EXPECT_EQ(reopened.ToBytes(), FourDocuments().ToBytes());
}

TEST_F(PositionTableStoreTest, AZeroLengthItemOpensAsAnEmptyTable) {
  CPositionTable table;
  ASSERT_EQ(table.Open(m_store.get(), m_item), 1);
  EXPECT_EQ(table.GetDocumentCount(), 0);
  table.AddDocument(0, 0, 2);
  EXPECT_EQ(table.Write(), 1);
  // One document with one run: the 16-byte header, a 4-byte start and a 12-byte run. The write
  // also shows that opening an empty item binds the table.
  EXPECT_EQ(ItemBytes().size(), 16u + 4 + 12);
}

// A damaged table must not open as an empty one, or the next write would replace every
// document-to-row mapping it holds.
TEST_F(PositionTableStoreTest, ADamagedItemFailsToOpenAndIsLeftAlone) {
  std::vector<uint8_t> damaged = FourDocuments().ToBytes();
  // One flipped bit in the magic is enough for Load to refuse the item, while its length stays
  // right.
  damaged[0] ^= 1;
  PutItemBytes(damaged);
  CPositionTable table;
  EXPECT_EQ(table.Open(m_store.get(), m_item), 0);
  // Adding still works in memory on the unbound table; it is Write that refuses, and the item
  // keeps its damaged bytes.
  table.AddDocument(1, 0, 1);
  EXPECT_EQ(table.Write(), 0);
  EXPECT_EQ(ItemBytes(), damaged);
  EXPECT_EQ(table.Open(m_store.get(), 9999), 0);
}

}  // namespace
