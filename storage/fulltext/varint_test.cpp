/*
 * Checks the varint coder against worked byte sequences, a golden file and a second encoder that
 * builds the same format one bit at a time. Most encoding goes through one helper, which also
 * holds the two inline writers to the same bytes and end position. Reading is checked on whole
 * integers, on cut-off ones and on first bytes that start none, where the output value must stay
 * untouched.
 */
#include "storage/fulltext/varint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/containers/hex_dump_for_tests.h"

namespace {

using orvi::test::BytesText;
using orvi::test::HexDump;
using orvi::test::ParseHexDump;
using orvi::test::ReadGoldenText;

const std::string kGoldenFolder = "storage/fulltext/testdata";

// Written from the format's table, bit by bit: length - 1 one bits and a zero (four and a
// zero for five bytes), zero padding, then the payload most significant bit first.
std::vector<uint8_t> NaiveEncode(uint32_t value) {
  int payloadBits = 7;
  int length = 1;
  // The length test comes first because at five bytes payloadBits is 32, and shifting a 32-bit
  // value by 32 is undefined.
  while (length < 5 && value >> payloadBits != 0) {
    ++length;
    payloadBits = length < 5 ? 7 * length : 32;
  }
  std::vector<bool> bits(length, true);
  bits.back() = false;
  const int totalBits = 8 * length;
  // Zero for one to four bytes, since 8n bits hold n length bits and 7n payload bits; at five
  // bytes 40 - 5 - 32 leaves 3.
  const int padding = totalBits - static_cast<int>(bits.size()) - payloadBits;
  for (int i = 0; i < padding; ++i) bits.push_back(false);
  for (int i = payloadBits - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
  std::vector<uint8_t> out(length, 0);
  for (int i = 0; i < totalBits; ++i) {
    if (bits[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  }
  return out;
}

// The varint as EncodeVarint writes it, checked to be what EncodeVarintInRoom writes too.
std::vector<uint8_t> Encode(uint32_t value) {
  uint8_t out[kMaxVarintBytes] = {};
  const int length = EncodeVarint(value, out);
  // Full size even for short values: the in-room writer stores two bytes for a one-byte varint, so
  // only the first length bytes are compared.
  uint8_t inRoom[kMaxVarintBytes] = {};
  EXPECT_EQ(EncodeVarintInRoom(value, inRoom), inRoom + length) << value;
  EXPECT_TRUE(std::equal(out, out + length, inRoom)) << value;
  return std::vector<uint8_t>(out, out + length);
}

// After 0, the values come in pairs, the largest of one length and the smallest of the next, up to
// the 32-bit maximum.
TEST(VarintTest, WorkedValuesAtEveryLengthBorder) {
  const struct {
    uint32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x80}},
      {16383, {0xBF, 0xFF}},
      {16384, {0xC0, 0x40, 0x00}},
      {0x1FFFFF, {0xDF, 0xFF, 0xFF}},
      {0x200000, {0xE0, 0x20, 0x00, 0x00}},
      {0xFFFFFFF, {0xEF, 0xFF, 0xFF, 0xFF}},
      {0x10000000, {0xF0, 0x10, 0x00, 0x00, 0x00}},
      {0xFFFFFFFF, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Encode(c.value), c.bytes);
    EXPECT_EQ(VarintLength(c.bytes[0]), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(DecodeVarint(c.bytes.data(), 0, static_cast<int>(c.bytes.size())), c.value);
  }
}

TEST(VarintTest, TheGoldenSequenceReadsAndWritesBackByteForByte) {
  const std::string golden = ReadGoldenText("varints.hexdump", kGoldenFolder);
  ASSERT_FALSE(golden.empty());
  const std::string bytes = ParseHexDump(golden);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  std::vector<uint32_t> values;
  size_t at = 0;
  while (at < bytes.size()) {
    uint32_t value = 0;
    const int length = ReadVarint(data + at, bytes.size() - at, &value);
    // A length of 0 has to end the test here, as at would stop advancing and the loop would never
    // finish.
    ASSERT_GT(length, 0) << "at " << at;
    values.push_back(value);
    at += length;
  }
  EXPECT_EQ(values,
            (std::vector<uint32_t>{0, 127, 128, 16383, 16384, 0x1FFFFF, 0x200000, 0xFFFFFFF, 0x10000000, 0xFFFFFFFF}));
  std::vector<uint8_t> rewritten;
  // Decoding also accepts longer forms, such as 0x80 0x00 for 0, so only writing the values back
  // shows that the golden bytes are the shortest ones.
  for (uint32_t value : values) {
    const std::vector<uint8_t> one = Encode(value);
    rewritten.insert(rewritten.end(), one.begin(), one.end());
  }
  EXPECT_EQ(HexDump(BytesText(rewritten)), golden);
}

TEST(VarintTest, FirstBytesWithFiveOrMoreLeadingOnesStartNothing) {
  for (int byte = 0xF8; byte <= 0xFF; ++byte) {
    EXPECT_EQ(VarintLength(static_cast<uint8_t>(byte)), 0) << byte;
    // Seven bytes follow the first, so a result of 0 comes from the first byte and not from a lack
    // of data.
    const uint8_t bytes[8] = {static_cast<uint8_t>(byte), 1, 2, 3, 4, 5, 6, 7};
    uint32_t value = 99;
    EXPECT_EQ(ReadVarint(bytes, sizeof bytes, &value), 0);
    EXPECT_EQ(value, 99u);
  }
  // 0x12 alone is a valid one-byte integer, so the zeros below come from the length argument being
  // out of range.
  const uint8_t any[5] = {0x12, 0, 0, 0, 0};
  EXPECT_EQ(DecodeVarint(any, 0, 0), 0u);
  EXPECT_EQ(DecodeVarint(any, 0, 6), 0u);
}

// A varint cut off by the end of a list stops the reader instead of reading on.
TEST(VarintTest, ATruncatedIntegerIsNotRead) {
  // This value takes all five bytes, so the loop tries every cut from 0 to 4 bytes; 99 shows that
  // value was not written.
  const std::vector<uint8_t> five = Encode(0x12345678);
  for (size_t available = 0; available < five.size(); ++available) {
    SCOPED_TRACE(available);
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[available + 1]);
    std::copy(five.begin(), five.begin() + available, exact.get());
    uint32_t value = 99;
    EXPECT_EQ(ReadVarint(exact.get(), available, &value), 0);
    EXPECT_EQ(value, 99u);
  }
}

TEST(VarintTest, MatchesTheNaiveCoderOnSeededRandomValues) {
  std::mt19937 random(20240519);
  for (int i = 0; i < 20000; ++i) {
    // Values spread over every length: a random bit width, then a random value of it.
    const int bits = static_cast<int>(random() % 33);
    // Zero bits is handled apart because a shift by 32 is undefined; 7 bits shifts by 25 and
    // leaves 0 to 127.
    const uint32_t value = bits == 0 ? 0 : static_cast<uint32_t>(random()) >> (32 - bits);
    const std::vector<uint8_t> expected = NaiveEncode(value);
    ASSERT_EQ(Encode(value), expected) << value;
    uint32_t decoded = 0;
    ASSERT_EQ(ReadVarint(expected.data(), expected.size(), &decoded), static_cast<int>(expected.size()));
    ASSERT_EQ(decoded, value);
  }
}

}  // namespace
