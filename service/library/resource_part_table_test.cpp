/*
 * Tests the part lookup from two sides. One test reads a stored golden table and builds the same
 * bytes again with MakePartTable, which holds reader and writer to one layout. The other feeds
 * hand-made tables whose count, offset or length is wrong or just at a limit. Both go through
 * PartText, which keeps an empty part apart from an absent one.
 */
#include "service/library/resource_part_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "service/library/library_files_for_tests.h"
#include "tools/book_package/book_package.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The part as text, or "(none)" when absent.
std::string PartText(const std::vector<uint8_t>& entry, uint32_t n) {
  const auto part = FindResourcePart(entry, n);
  return part ? std::string(part->begin(), part->end()) : "(none)";
}

// A table of count records {id, offset, length} followed by padding bytes.
std::vector<uint8_t> RawTable(uint32_t count, const std::vector<std::array<uint32_t, 3>>& records, size_t padding) {
  // count is written as given and not taken from records, so a case can claim more records than
  // the bytes hold.
  std::vector<uint8_t> bytes;
  orvi::AppendLE32(&bytes, count);
  for (const auto& record : records) {
    for (uint32_t field : record) orvi::AppendLE32(&bytes, field);
  }
  bytes.resize(bytes.size() + padding, 'x');
  return bytes;
}

TEST(ResourcePartTable, GoldenFileReadsItsPartsAndIsWrittenAgainByteForByte) {
  const std::vector<uint8_t> golden = Bytes(orvi::test::LibraryGolden("resource_parts.bin"));
  EXPECT_EQ(PartText(golden, 3), "page three");  // the first record of id 3 wins
  EXPECT_EQ(PartText(golden, 0), std::string("\xf6\x96\x01\x98", 4));
  EXPECT_EQ(PartText(golden, 7), "");  // present, empty
  EXPECT_EQ(PartText(golden, 5), "(none)");
  // Listed in the order of the golden table's records; the second part with id 3 must be written
  // too, although a lookup never reaches it.
  const std::vector<CResourcePart> parts = {
      {3, Bytes("page three")}, {0, Bytes(std::string("\xf6\x96\x01\x98", 4))}, {7, {}}, {3, Bytes("a later three")}};
  EXPECT_EQ(MakePartTable(parts), golden);
}

TEST(ResourcePartTable, DamagedTablesNeverReadOutsideTheEntry) {
  struct Case {
    const char* what;
    std::vector<uint8_t> entry;
    uint32_t n;
    std::string part;
  };
  // One record makes a table of 4 + 12 = 16 bytes and two make 28, so offsets 16 and 28 name the
  // first padding byte. With two padding bytes a one-record entry has 18 bytes: 16 + 2 just fits
  // and 16 + 3 does not. In 32 bits 0xFFFFFFFF + 2 would wrap to 1 and pass the check.
  const Case cases[] = {
      {"empty entry", {}, 0, "(none)"},
      {"count cut short", {1, 0, 0}, 0, "(none)"},
      {"no records", RawTable(0, {}, 4), 0, "(none)"},
      {"records exactly fill the entry", RawTable(1, {{{0, 4, 0}}}, 0), 0, ""},
      {"count one past the records", RawTable(2, {{{0, 16, 2}}}, 2), 0, "(none)"},
      {"count beyond 32-bit bytes", RawTable(0xFFFFFFFF, {{{0, 16, 2}}}, 2), 0, "(none)"},
      {"part ends at the entry's end", RawTable(1, {{{9, 16, 2}}}, 2), 9, "xx"},
      {"part one past the end", RawTable(1, {{{9, 16, 3}}}, 2), 9, "(none)"},
      {"offset and length wrap in 32 bits", RawTable(1, {{{9, 0xFFFFFFFF, 2}}}, 2), 9, "(none)"},
      {"length wraps in 32 bits", RawTable(1, {{{9, 2, 0xFFFFFFFF}}}, 2), 9, "(none)"},
      {"a bad first record hides a good one", RawTable(2, {{{9, 99, 1}}, {{9, 28, 1}}}, 2), 9, "(none)"},
      {"another id's bad record is not read", RawTable(2, {{{8, 99, 1}}, {{9, 28, 1}}}, 2), 9, "x"},
      {"part inside the table itself", RawTable(1, {{{9, 0, 4}}}, 0), 9, std::string("\1\0\0\0", 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(PartText(c.entry, c.n), c.part) << c.what;
}

}  // namespace
