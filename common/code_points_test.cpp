/*
 * Pins how code points and UTF-16 text convert into each other, how code points are counted and
 * how text is cut, chiefly around surrogates. Both conversion directions keep a lone surrogate as
 * its own value, so text that is not well-formed still survives a round trip. Counting is looser
 * and looks at high surrogates alone, which is why it has its own cases for text that ends early.
 */
#include "common/code_points.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(CodePointsTest, CodePointToText) {
  // 0x20000 - 0x10000 is 0x10000: its upper ten bits are 0x40 and its lower ten 0, hence 0xD800 +
  // 0x40 and 0xDC00 + 0.
  EXPECT_EQ(CodePointToText(0x20000), CString(u"\xD840\xDC00"));
  EXPECT_EQ(CodePointToText(0x10000), CString(u"\xD800\xDC00"));
  EXPECT_EQ(CodePointToText(0x10FFFF), CString(u"\xDBFF\xDFFF"));
  EXPECT_EQ(CodePointToText(0xFFFF), CString(u"\xFFFF"));
  EXPECT_EQ(CodePointToText(0x41), CString(u"A"));
  EXPECT_EQ(CodePointToText(0), CString(u'\0'));
  // Values below 0 or above 0x10FFFF become U+FFFD, the replacement character.
  EXPECT_EQ(CodePointToText(-1), CString(u"\uFFFD"));
  EXPECT_EQ(CodePointToText(0x110000), CString(u"\uFFFD"));
}

TEST(CodePointsTest, TextToCodePoints) {
  const struct {
    std::u16string text;
    std::vector<int32_t> want;
  } cases[] = {
      {u"\xD840\xDC00\x41", {0x20000, 0x41}}, {u"\xD840\x41", {0xD840, 0x41}},  // lone high surrogate
      {u"\x41\xD840", {0x41, 0xD840}},                                          // at the end
      {u"\xDC00\xD840", {0xDC00, 0xD840}},                                      // wrong order
      {u"\xDBFF\xDFFF", {0x10FFFF}},          {u"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToCodePoints(c.text), c.want);
  }
  EXPECT_EQ(CodePointsToText({0x41, 0x20000, 0x10FFFF, 0xD840}), CString(u"A\xD840\xDC00\xDBFF\xDFFF\xD840"));
  EXPECT_EQ(CodePointsToText({}), CString());
  const CString mixed(u"\u4E2D\xD840\xDC00x\xDC01");
  EXPECT_EQ(CodePointsToText(TextToCodePoints(mixed)), mixed);
}

TEST(CodePointsTest, CountCodePoints) {
  EXPECT_EQ(CountCodePoints(u"\xD840\xDC00\x41"), 2);
  EXPECT_EQ(CountCodePoints(u""), 0);
  EXPECT_EQ(CountCodePoints(static_cast<const char16_t*>(nullptr)), 0);
  EXPECT_EQ(CountCodePoints(u"\xD840"), 1);
  // TextToCodePoints yields two values for these same units; here a high surrogate takes whatever
  // unit follows it into its count.
  EXPECT_EQ(CountCodePoints(u"\xD840\x41"), 1);  // the partner is not checked
  EXPECT_EQ(CountCodePoints(u"\xDC00\xDC00"), 2);
  // A high surrogate just before the terminator: counted alone, the terminator not passed.
  auto exact = std::make_unique<char16_t[]>(3);
  // The buffer holds exactly these three units, so a memory checker can catch a read past the
  // terminator.
  exact[0] = u'A', exact[1] = 0xD840, exact[2] = 0;
  EXPECT_EQ(CountCodePoints(exact.get()), 2);
  EXPECT_EQ(CountCodePoints(std::u16string_view(exact.get(), 2)), 2);
  EXPECT_EQ(CountCodePoints(CString(u"a\xD840\xDC00")), 2);
}

TEST(CodePointsTest, IsLowSurrogate) {
  EXPECT_FALSE(IsLowSurrogate(0xDBFF));
  EXPECT_TRUE(IsLowSurrogate(0xDC00));
  EXPECT_TRUE(IsLowSurrogate(0xDFFF));
  EXPECT_FALSE(IsLowSurrogate(0xE000));
}

TEST(CodePointsTest, LeftWithoutSplitPairKeepsPairsWhole) {
  const CString text = u"ab\U00020000c";  // the pair is units 2 and 3
  EXPECT_EQ(LeftWithoutSplitPair(text, 10), text);
  EXPECT_EQ(LeftWithoutSplitPair(text, 4), u"ab\U00020000");
  // The cut would fall between units 2 and 3, so the high surrogate goes too and two units remain
  // instead of three.
  EXPECT_EQ(LeftWithoutSplitPair(text, 3), u"ab");
  EXPECT_EQ(LeftWithoutSplitPair(text, 0), u"");
  // A lone high surrogate at the cut is no pair: it is kept.
  EXPECT_EQ(LeftWithoutSplitPair(CString(u"a\xD800"
                                         u"b"),
                                 2),
            CString(u"a\xD800"));
}

}  // namespace
