// The header item's layout against its golden file, and what a reader refuses.
#include "storage/fulltext/full_text_index_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"

namespace {

using orvi::test::BytesText;
using orvi::test::HexDump;
using orvi::test::ParseHexDump;
using orvi::test::ReadGoldenText;

// In member order: position table 9, string table 10, postings 7, running total 9.
const CFullTextIndexHeader kExample = {
    u"t_c_i_000.idx", 9, 10, 7, 9, FULLTEXT_POSTINGS_IN_CONTAINER | FULLTEXT_KEEPS_PUNCTUATION};

TEST(FullTextIndexHeaderTest, TheExampleMatchesItsGoldenFileBothWays) {
  const std::string golden = ReadGoldenText("full_text_index_header.hexdump", "storage/fulltext/testdata");
  ASSERT_FALSE(golden.empty());
  // Each direction is held against the file, since a round trip alone would also pass if both
  // sides shared a wrong layout.
  EXPECT_EQ(HexDump(BytesText(EncodeFullTextIndexHeader(kExample))), golden);
  const std::string bytes = ParseHexDump(golden);
  CFullTextIndexHeader read;
  ASSERT_TRUE(DecodeFullTextIndexHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &read));
  EXPECT_EQ(read, kExample);
}

TEST(FullTextIndexHeaderTest, ShortWrongOrUnterminatedHeadersAreRefusedAndLeaveTheOutputAlone) {
  const std::vector<uint8_t> good = EncodeFullTextIndexHeader(kExample);
  // Takes the length apart from the bytes, so a header can be called short while its buffer is
  // whole. The changed name tells an untouched output from a decoded one, as the bytes carry
  // kExample's name.
  auto refused = [](std::vector<uint8_t> bytes, size_t length) {
    CFullTextIndexHeader header = kExample;
    header.name = u"untouched";
    const bool decoded = DecodeFullTextIndexHeader(bytes.data(), length, &header);
    return !decoded && header.name == u"untouched";
  };
  EXPECT_TRUE(refused(good, FULLTEXT_HEADER_BYTES - 1));
  std::vector<uint8_t> bytes = good;
  bytes[0] ^= 1;
  EXPECT_TRUE(refused(bytes, bytes.size()));
  bytes = good;
  // Every unit becomes 0x6E6E, so none of the 512 is a NUL; the fields from byte 1028 on stay
  // good.
  for (size_t i = 4; i < 4 + 2 * FULLTEXT_HEADER_NAME_UNITS; ++i) bytes[i] = 'n';
  EXPECT_TRUE(refused(bytes, bytes.size()));
  bytes = good;
  // The running total lies at 1028 + 16 = 1044.
  orvi::StoreLE32(&bytes[1044], static_cast<uint32_t>(-5));
  EXPECT_TRUE(refused(bytes, bytes.size()));
}

}  // namespace
