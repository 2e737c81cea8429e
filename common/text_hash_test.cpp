/*
 * Pins the text hashes and the checksum to fixed values, so a change in either algorithm shows up
 * as a failed comparison. The checksum is also compared with a plain byte-by-byte reference over a
 * range of lengths and alignments.
 */
#include "common/text_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

TEST(TextHashTest, HashTextVectors) {
  EXPECT_EQ(HashText(u"a", 0), 0xE5u);
  // 'a' squared is 0x24C1 and C1 ^ 24 = E5; 'b' squared is 0x2584 and 84 ^ 25 = A1, placed in byte
  // 1.
  EXPECT_EQ(HashText(u"ab", 0), 0xA1E5u);
  // The fifth unit folds to FE, so byte 0 becomes E5 ^ FE = 1B and the full hash is 0x376FA11B =
  // 930062619.
  EXPECT_EQ(HashText(u"abcde", 1000), 619u);
  EXPECT_EQ(HashText(u"aaaaa", 0), 0xE5E5E500u);  // the fifth unit goes into byte 0 again
  EXPECT_EQ(HashText(u"ab", -1), 0xA1E5u);        // no modulus
  EXPECT_EQ(HashText(u"\uFFFF", 0), 0u);          // FF ^ FE ^ 00 ^ 01
  EXPECT_EQ(HashText(u"", 7), 0u);
}

TEST(TextHashTest, HashTextTailTakesTheLastPair) {
  EXPECT_EQ(HashTextTail(u"abcd", 0), 0x63u + (0x64u << 16));
  EXPECT_EQ(HashTextTail(u"abc", 0), 0x63u);
  EXPECT_EQ(HashTextTail(u"", 0), 0u);
  EXPECT_EQ(HashTextTail(u"\uFFFF\uFFFF", 0), 0xFFFFFFFFu);
  EXPECT_EQ(HashTextTail(u"\uFFFF\uFFFF", 20011), 0xFFFFFFFFu % 20011u);
}

// Reference for ComputeChecksum that weights each byte by its place, so it depends on neither the
// alignment nor the byte order of the host.
uint32_t NaiveChecksum(const std::vector<uint8_t>& bytes) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    sum += bytes[i] + 256u * bytes[i + 1] + 65536u * bytes[i + 2] + 16777216u * bytes[i + 3];
  }
  for (; i < bytes.size(); ++i) sum += bytes[i];
  return sum;
}

TEST(TextHashTest, ComputeChecksum) {
  const BYTE frame[] = {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF};
  // The words 1 and 2 plus the tail byte 0xFF make 0x102.
  EXPECT_EQ(ComputeChecksum(frame, 9), 0x102u);
  const BYTE ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ComputeChecksum(ones, 8), 0xFFFFFFFEu);  // modulo 2^32
  EXPECT_EQ(ComputeChecksum(frame, 0), 0u);
  EXPECT_EQ(ComputeChecksum(frame, -4), 0u);
  EXPECT_EQ(ComputeChecksum(nullptr, 4), 0u);
}

// Lengths 0 to 23 cover tails of zero to three bytes behind up to five words, each at four start
// offsets.
TEST(TextHashTest, ComputeChecksumOnUnalignedBuffersOfEveryTailLength) {
  std::vector<uint8_t> bytes(23);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xF0 + 37 * i);
  for (size_t offset = 0; offset < 4; ++offset) {
    for (size_t n = 0; n <= bytes.size(); ++n) {
      // An exact-size heap copy at the offset, so that a read past n is seen by the sanitizer.
      std::vector<uint8_t> storage(offset + n);
      std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n),
                storage.begin() + static_cast<std::ptrdiff_t>(offset));
      const std::vector<uint8_t> piece(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_EQ(ComputeChecksum(storage.data() + offset, static_cast<int32_t>(n)), NaiveChecksum(piece))
          << "offset " << offset << " length " << n;
    }
  }
}

}  // namespace
