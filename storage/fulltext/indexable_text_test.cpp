/*
 * Checks the stored record against one hand-written text: its bytes match a golden hex dump and
 * load back to the same lists, the tagged text reader gives the same bytes from source text, and
 * damaged copies fail to load and leave nothing behind. GoldenText is the common reference, so a
 * change to its lists must be matched in the dump, the reader's input and the damaged counts.
 */
#include "storage/fulltext/indexable_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/fulltext/tagged_text_reader.h"

namespace {

using orvi::test::BytesText;
using orvi::test::HexDump;
using orvi::test::ParseHexDump;
using orvi::test::ReadGoldenText;

const std::string kGoldenFolder = "storage/fulltext/testdata";

// The lists of the golden record, written out by hand.
CIndexableText GoldenText() {
  // In source units, A is at 0 and the three-unit start tag puts B at 4; the four-unit end tag
  // puts U+20000 at 9. That character takes two units, so C is at 11 and the last run is 3 long.
  CIndexableText text;
  text.codes = {u'A', u'B', 0x20000, u'C'};
  text.tagMarks = {{1, -1}, {2, -2}};
  text.supplementaryOffsets = {9};
  for (auto [output, source] : {std::pair{1, 4}, {2, 9}, {3, 11}}) text.positionMap.AddPair(output, source);
  text.textRuns = {{0, 0, 1}, {0, 4, 1}, {0, 9, 3}};
  return text;
}

void ExpectSameLists(const CIndexableText& a, const CIndexableText& b) {
  EXPECT_EQ(a.codes, b.codes);
  EXPECT_EQ(a.tagMarks, b.tagMarks);
  EXPECT_EQ(a.supplementaryOffsets, b.supplementaryOffsets);
  EXPECT_EQ(a.positionMap.GetPairs(), b.positionMap.GetPairs());
  EXPECT_EQ(a.textRuns, b.textRuns);
}

bool IsEmpty(const CIndexableText& text) {
  return text.codes.empty() && text.tagMarks.empty() && text.supplementaryOffsets.empty() &&
         text.positionMap.GetPairs().empty() && text.textRuns.empty();
}

TEST(IndexableTextTest, TheGoldenRecordLoadsItsFiveListsAndWritesBackByteForByte) {
  const std::string golden = ReadGoldenText("converted_text.hexdump", kGoldenFolder);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(HexDump(BytesText(GoldenText().ToBytes())), golden);
  std::string bytes = ParseHexDump(golden);
  CIndexableText text;
  ASSERT_TRUE(text.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ExpectSameLists(text, GoldenText());
  // Bytes past the arrays are not part of the record.
  bytes += "tail";
  CByteBlock block{std::make_unique<BYTE[]>(bytes.size()), static_cast<int>(bytes.size())};
  std::copy(bytes.begin(), bytes.end(), block.data.get());
  // The text still holds the lists of the first load, so equal bytes also show that loading
  // replaces them and does not add to them.
  ASSERT_TRUE(text.Load(block));
  EXPECT_EQ(HexDump(BytesText(text.ToBytes())), golden);
}

TEST(IndexableTextTest, ReadingTheTaggedTextGivesTheGoldenRecord) {
  CStringTable table;
  CTaggedTextReader reader(&table, false);
  CIndexableText text;
  reader.Read(&text, u"A<b>B</b>\U00020000C", PunctuationMode::kKeep, true);
  EXPECT_EQ(text.ToBytes(), GoldenText().ToBytes());
}

TEST(IndexableTextTest, RecordsWhoseArraysPassTheirLengthLoadNothing) {
  // This record is 24 + 16 + 16 + 4 + 24 + 36 = 120 bytes with no slack, so even one more 4-byte
  // code asks for 124 and must fail.
  const std::vector<uint8_t> good = GoldenText().ToBytes();
  auto with = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    orvi::StoreLE32(bytes.data() + offset, value);
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a short header", std::vector<uint8_t>(good.begin(), good.begin() + 23)},
      {"a wrong magic", with(0, 0x11112221)},
      {"one code more", with(4, 5)},
      {"one mark more", with(8, 3)},
      {"one supplementary offset more", with(12, 2)},
      {"one map pair more", with(16, 4)},
      {"one run more", with(20, 4)},
      {"a count of 2^32 - 1", with(4, 0xFFFFFFFF)},
      // 12 × 0x15555556 is 2^32 + 8: in 32 bits the sum would fit the record.
      {"run bytes that wrap 32 bits", with(20, 0x15555556)},
      {"a record cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts full, so the emptiness check shows that the failed load cleared the lists.
    CIndexableText text = GoldenText();
    EXPECT_FALSE(text.Load(c.bytes.data(), c.bytes.size()));
    EXPECT_TRUE(IsEmpty(text));
  }
  CIndexableText text;
  // 24 bytes is a whole header, so the null check, not the size check, has to refuse this.
  EXPECT_FALSE(text.Load(nullptr, 24));
  EXPECT_FALSE(text.Load(CByteBlock{}));
}

}  // namespace
