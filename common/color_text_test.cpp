/*
 * Checks both directions of the colour text against fixed values, a round trip and inputs that the
 * scan accepts loosely or rejects.
 */
#include "common/color_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorTextTest, RedComesFirst) {
  EXPECT_EQ(TextToColor(u"FF8000"), RGB(0xFF, 0x80, 0x00));
  EXPECT_EQ(ColorToText(RGB(0xFF, 0x80, 0x00)), CString(u"FF8000"));
  EXPECT_EQ(ColorToText(RGB(1, 2, 3)), CString(u"010203"));
  EXPECT_EQ(ColorToText(0xFF000000u | RGB(0xAB, 0xCD, 0xEF)), CString(u"ABCDEF"));  // high byte ignored
  for (COLORREF c : {RGB(0, 0, 0), RGB(255, 255, 255), RGB(0x12, 0xA0, 0x0F)})
    EXPECT_EQ(TextToColor(ColorToText(c)), c);
}

// The width of two caps each number, so text behind the sixth digit is left unread, while white
// space ahead of a number is skipped without counting towards its width.
TEST(ColorTextTest, TextToColorReadsThreeHexPairs) {
  const struct {
    const char16_t* text;
    COLORREF want;
  } cases[] = {
      {u"ff8000", RGB(0xFF, 0x80, 0)},
      {u"FF8000tail", RGB(0xFF, 0x80, 0)},
      {u" FF 80 00", RGB(0xFF, 0x80, 0)},
      {u"FF80", 0},
      {u"", 0},
      {u"zz0000", 0},
      {u"0x1234", 0},
      {u"F8000", RGB(0xF8, 0x00, 0)},  // "F8" "00" "0"
  };
  for (const auto& c : cases) EXPECT_EQ(TextToColor(c.text), c.want) << CString(c.text);
}

}  // namespace
