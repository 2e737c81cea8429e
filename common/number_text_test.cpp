/*
 * Checks the conversions between numbers and UTF-16 text by example, in tests that share no state.
 * Reading is expected to be lenient and checking strict: "007" and "+5" read as 7 and 5, yet the
 * range check must refuse both because they are not the canonical spelling.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

TEST(NumberTextTest, IntToText) {
  EXPECT_EQ(IntToText(0), CString(u"0"));
  EXPECT_EQ(IntToText(-1), CString(u"-1"));
  EXPECT_EQ(IntToText(INT32_MAX), CString(u"2147483647"));
  EXPECT_EQ(IntToText(INT32_MIN), CString(u"-2147483648"));
}

TEST(NumberTextTest, AppendHex8WritesLikePercent08x) {
  for (const uint32_t value : {0u, 0x2au, 0x1f0u, 0x80000000u, 0xdeadbeefu, 0xffffffffu}) {
    // Ten bytes are needed: the 'T', eight hex digits and the terminating zero.
    char expected[16];
    std::snprintf(expected, sizeof expected, "T%08x", value);
    // The leading 'T' shows that the digits are appended to what the text already holds, so 0x2a
    // must give "T0000002a".
    std::u16string text(u"T");
    AppendHex8(&text, value);
    EXPECT_EQ(CString(text).ToUtf8(), expected);
  }
}

TEST(NumberTextTest, TextToIntReadsLikePercentD) {
  const struct {
    const char16_t* text;
    int32_t value;
  } cases[] = {
      {u"42", 42},
      {u"  -17abc", -17},
      {u"+5", 5},
      {u"007", 7},
      {u"", 0},
      {u"abc", 0},
      {u"-", 0},
      {u"1.9", 1},
      {u"\r\n12", 12},
      {u"3000000000", INT32_MAX},
      {u"-3000000000", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << CString(c.text);
}

TEST(NumberTextTest, Pairs) {
  EXPECT_EQ(PairToText(-3, 40), CString(u"-3,40"));
  EXPECT_EQ(TextToPair(u"-3,40"), std::make_pair(-3, 40));
  EXPECT_EQ(TextToPair(u" 1, 2 tail"), std::make_pair(1, 2));
  EXPECT_EQ(TextToPair(u"7"), std::make_pair(0, 0));  // one number is not a pair
  EXPECT_EQ(TextToPair(u"7;8"), std::make_pair(0, 0));
  EXPECT_EQ(TextToPair(u""), std::make_pair(0, 0));
}

TEST(NumberTextTest, IsIntInRangeWantsCanonicalText) {
  const struct {
    const char16_t* text;
    bool ok;
  } cases[] = {
      {u"5", true},   {u"0", true},   {u"-3", true}, {u"10", true}, {u"007", false}, {u"+5", false}, {u"-0", false},
      {u" 5", false}, {u"5 ", false}, {u"", false},  {u"x", false}, {u"11", false},  {u"-4", false},
  };
  // Both bounds belong to the range: "-3" and "10" pass, "-4" and "11" do not.
  for (const auto& c : cases) EXPECT_EQ(IsIntInRange(c.text, -3, 10), c.ok) << CString(c.text);
  // Saturation never passes for a number beyond the range of int.
  EXPECT_TRUE(IsIntInRange(u"2147483647", INT32_MIN, INT32_MAX));
  EXPECT_TRUE(IsIntInRange(u"-2147483648", INT32_MIN, INT32_MAX));
  // One above INT32_MAX. A check on the saturated value alone would see INT32_MAX, which lies
  // within these bounds, and accept it.
  EXPECT_FALSE(IsIntInRange(u"2147483648", INT32_MIN, INT32_MAX));
  EXPECT_FALSE(IsIntInRange(u"99999999999", INT32_MIN, INT32_MAX));
  EXPECT_FALSE(IsIntInRange(u"-2147483649", INT32_MIN, INT32_MAX));
}

}  // namespace
