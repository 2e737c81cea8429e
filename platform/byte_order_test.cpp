/*
 * Checks the little-endian helpers by storing values, comparing the raw bytes and loading them
 * back. Comparing the bytes as well matters, because a store and a load with the same mistake
 * would still agree.
 */
#include "platform/byte_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ByteOrder, SixteenBitFieldsAtAnyAlignment) {
  // Units with the high bit set catch a sign-extending load; offset 1 an aligned-only one.
  uint8_t buffer[5] = {0xAA, 0, 0, 0, 0};
  for (uint16_t v : {0x0000, 0x0041, 0x4E2D, 0x8000, 0xFFFE, 0xFFFF}) {
    orvi::StoreLE16(buffer + 1, v);
    EXPECT_EQ(buffer[1], v & 0xFF) << v;
    EXPECT_EQ(buffer[2], v >> 8) << v;
    EXPECT_EQ(orvi::LoadLE16(buffer + 1), v);
    // The same two bytes read the other way round: 0x4E2D is stored as 2D 4E and loads as 0x2D4E.
    EXPECT_EQ(orvi::LoadBE16(buffer + 1), static_cast<uint16_t>((v & 0xFF) << 8 | v >> 8));
  }
  // The neighbours on both sides must be untouched.
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(buffer[3], 0);
}

TEST(ByteOrder, Utf16LETextRoundTripsAndStopsAtTheFirstZeroUnit) {
  const std::u16string text = u"A\u4E2D\uFEFF\U00020000";  // a pair stays two units
  Bytes bytes = {0x01};                                    // appending keeps what is there
  orvi::AppendUtf16LE(&bytes, text);
  // U+20000 is the pair D840 DC00, hence 40 D8 00 DC.
  EXPECT_EQ(bytes, (Bytes{0x01, 0x41, 0x00, 0x2D, 0x4E, 0xFF, 0xFE, 0x40, 0xD8, 0x00, 0xDC}));
  EXPECT_EQ(orvi::LoadUtf16LE(bytes.data() + 1, text.size()), text);

  std::string asText;
  orvi::AppendUtf16LE(&asText, text);
  EXPECT_EQ(asText, std::string(bytes.begin() + 1, bytes.end()));

  const uint8_t field[] = {'a', 0, 0x2D, 0x4E, 0, 0, 'z', 0};
  struct Case {
    size_t units;
    std::u16string expected;
  } cases[] = {{4, u"a\u4E2D"}, {2, u"a\u4E2D"}, {1, u"a"}, {0, u""}};
  for (const Case& c : cases) EXPECT_EQ(orvi::LoadUtf16LEToZero(field, c.units), c.expected) << c.units;
  // Without ToZero the zero unit and the z after it are kept.
  EXPECT_EQ(orvi::LoadUtf16LE(field, 4), std::u16string(u"a\u4E2D\0z", 4));
}

}  // namespace
