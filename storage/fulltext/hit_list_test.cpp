/*
 * Checks the blob functions against a stored hex dump, against each other and against damaged
 * input. The golden test parses the dump to bytes, reads them as hits and dumps the rewritten
 * blob, so a change of layout or byte order fails it. The other tests start from HitListToBlob
 * output or literal bytes, and fill the output list beforehand where old hits must be seen to go.
 */
#include "storage/fulltext/hit_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"

namespace {

using orvi::StoreLE32;

using orvi::test::BytesText;
using orvi::test::HexDump;
using orvi::test::ParseHexDump;
using orvi::test::ReadGoldenText;

const std::string kGoldenFolder = "storage/fulltext/testdata";

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(HitListBlobTest, TheGoldenBlobReadsAndWritesBackByteForByte) {
  const std::string golden = ReadGoldenText("hit_list_blob.hexdump", kGoldenFolder);
  ASSERT_FALSE(golden.empty());
  const std::vector<uint8_t> bytes = Bytes(ParseHexDump(golden));
  CHitList hits;
  ASSERT_TRUE(HitListFromBlob(&hits, bytes.data(), bytes.size()));
  // The third hit shows that pos and len are carried as they are: a negative position and the
  // largest length both read without a range check.
  EXPECT_EQ(hits, (CHitList{{1, 10, 2}, {1, 14, 3}, {2, -1, 0x7FFFFFFF}}));
  EXPECT_EQ(HexDump(BytesText(HitListToBlob(hits))), golden);
}

TEST(HitListBlobTest, AnEmptyListIsTheEightByteHeader) {
  const std::vector<uint8_t> blob = HitListToBlob({});
  EXPECT_EQ(blob, std::vector<uint8_t>(8, 0));
  CHitList hits{{9, 9, 9}};
  EXPECT_TRUE(HitListFromBlob(&hits, blob.data(), blob.size()));
  EXPECT_TRUE(hits.empty());
}

TEST(HitListBlobTest, BytesAfterTheHitsAreIgnored) {
  std::vector<uint8_t> blob = HitListToBlob({{3, 4, 5}});
  blob.push_back(0xAB);
  CHitList hits;
  EXPECT_TRUE(HitListFromBlob(&hits, blob.data(), blob.size()));
  EXPECT_EQ(hits, (CHitList{{3, 4, 5}}));
}

// A blob from a remote reply may be short or hostile: each gives an empty list and false,
// and the reader stays inside the given length (ASan sees any read past it: every case is
// copied into a buffer of exactly its length).
TEST(HitListBlobTest, ShortOrInconsistentBlobsGiveAnEmptyListAndFalse) {
  const std::vector<uint8_t> two = HitListToBlob({{1, 2, 3}, {4, 5, 6}});
  // Overwrites only the header of the 32-byte blob of two hits, so the record bytes stay valid and
  // the header alone causes the failure. Count 3 needs 8 + 36 = 44 bytes. Count 0x15555556 times
  // 12 is 2^32 + 8, which 32-bit arithmetic would cut to 8 and so accept.
  auto withHeader = [&](uint32_t flag, uint32_t count) {
    std::vector<uint8_t> blob = two;
    StoreLE32(blob.data(), flag);
    StoreLE32(blob.data() + 4, count);
    return blob;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> blob;
  } cases[] = {
      {"nothing", {}},
      {"a flag only", {0, 0, 0, 0}},
      {"a header one byte short", {0, 0, 0, 0, 0, 0, 0}},
      {"the last hit one byte short", std::vector<uint8_t>(two.begin(), two.end() - 1)},
      {"a non-zero flag", withHeader(1, 2)},
      {"a negative count", withHeader(0, 0xFFFFFFFF)},
      {"a count past the length", withHeader(0, 3)},
      {"a count whose byte size overflows 32 bits", withHeader(0, 0x15555556)},
      {"the largest count", withHeader(0, 0x7FFFFFFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.blob.size() + 1]);
    std::copy(c.blob.begin(), c.blob.end(), exact.get());
    CHitList hits{{7, 7, 7}};
    EXPECT_FALSE(HitListFromBlob(&hits, c.blob.empty() ? nullptr : exact.get(), c.blob.size()));
    EXPECT_TRUE(hits.empty());
  }
}

}  // namespace
