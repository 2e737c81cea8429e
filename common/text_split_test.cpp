/*
 * Checks the list tokenisers against tables of input and expected pieces, with the edge cases of
 * empty pieces, trimming and separators at either end. Further tests cover a very long run of
 * separators and an output that aliases the input.
 */
#include "common/text_split.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Builds the expected list; the const char16_t* elements let a braced list of literals be passed
// directly.
std::vector<CString> Texts(std::initializer_list<const char16_t*> list) {
  std::vector<CString> out;
  for (const char16_t* s : list) out.emplace_back(s);
  return out;
}

// The order of the rules decides several rows. ",a," gives an empty text for the leading comma,
// then "a," has a single trailing comma and gives 'a' and another empty text. "a,b," has two
// commas, so its trailing one adds nothing. " ,a" starts with a blank, not a comma, so its first
// piece is trimmed away and dropped.
TEST(TextSplitTest, SplitText) {
  const struct {
    const char16_t* text;
    std::vector<CString> want;
  } cases[] = {
      {u"a,,b", Texts({u"a", u"b"})},
      {u"a,b,", Texts({u"a", u"b"})},
      {u",", Texts({u"", u""})},
      {u",a", Texts({u"", u"a"})},
      {u"a,", Texts({u"a", u""})},
      {u" ,a", Texts({u"a"})},
      {u"", Texts({})},
      {u",,", Texts({u"", u"", u""})},
      {u",a,", Texts({u"", u"a", u""})},
      {u",a,b", Texts({u"", u"a", u"b"})},
      {u" a \u3000,\tb\r\n", Texts({u"a", u"b"})},
      {u" ,", Texts({u""})},
      {u"abc", Texts({u"abc"})},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitText(c.text, u','), c.want) << CString(c.text);
  EXPECT_EQ(SplitText(u"x;y", u';'), Texts({u"x", u"y"}));
}

TEST(TextSplitTest, SplitTextOfALongRunOfSeparators) {
  const std::vector<CString> got = SplitText(CString(u',', 200000), u',');
  // Each of the first 199999 commas adds one empty text and the last, standing alone, adds two:
  // 200001.
  EXPECT_EQ(got.size(), 200001u);
  for (const CString& piece : got) ASSERT_TRUE(piece.IsEmpty());
}

TEST(TextSplitTest, SplitAtFirst) {
  // The outputs start with old content so that a call which fails to overwrite or clear them is
  // noticed.
  CString left = u"old", right = u"old";
  EXPECT_TRUE(SplitAtFirst(u"key=value=x", u"=", &left, &right));
  EXPECT_EQ(left, CString(u"key"));
  EXPECT_EQ(right, CString(u"value=x"));
  EXPECT_TRUE(SplitAtFirst(u"a::b", u"::", &left, &right));
  EXPECT_EQ(left, CString(u"a"));
  EXPECT_EQ(right, CString(u"b"));
  EXPECT_TRUE(SplitAtFirst(u"=", u"=", &left, &right));
  EXPECT_TRUE(left.IsEmpty());
  EXPECT_TRUE(right.IsEmpty());
  right = u"old";
  EXPECT_FALSE(SplitAtFirst(u"abc", u"=", &left, &right));
  EXPECT_EQ(left, CString(u"abc"));
  EXPECT_TRUE(right.IsEmpty());
  right = u"old";
  // An empty separator counts as not found, so left receives the whole text.
  EXPECT_FALSE(SplitAtFirst(u"abc", u"", &left, &right));
  EXPECT_EQ(left, CString(u"abc"));
  EXPECT_TRUE(right.IsEmpty());
  // The text may be one of the outputs.
  CString text = u"x@y";
  EXPECT_TRUE(SplitAtFirst(text, u"@", &text, &right));
  EXPECT_EQ(text, CString(u"x"));
  EXPECT_EQ(right, CString(u"y"));
}

// Both 'x' and '00' read as 0 without being exactly "0", so they are dropped, while the plain '0'
// stays. Values past the int32 range arrive saturated.
TEST(TextSplitTest, SplitToInts) {
  const struct {
    const char16_t* text;
    std::vector<int32_t> want;
  } cases[] = {
      {u"1, 2,x,0,00,3", {1, 2, 0, 3}},
      {u"", {}},
      {u"5", {5}},
      {u"5,", {5}},
      {u",5,,6", {5, 6}},
      {u"\u30007\u3000,8\r\n", {7, 8}},
      {u" 0 ", {0}},
      {u"\t9", {9}},  // TAB is not trimmed, but "%d" skips it
      {u"\t0", {}},   // ... so this piece is not exactly "0"
      {u"-0,-4,+4", {-4, 4}},
      {u"12abc", {12}},
      {u"99999999999,-99999999999", {INT32_MAX, INT32_MIN}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitToInts(c.text, u','), c.want) << CString(c.text);
  EXPECT_EQ(SplitToInts(u"1 2 3", u' '), (std::vector<int32_t>{1, 2, 3}));
}

}  // namespace
