#include "common/unit_search.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every length around the eight-unit blocks, the unit at every offset or nowhere, every start,
// against the standard search. The filler shares the low byte of "<", so a byte compare fails.
TEST(FindUnit, AnswersAsTheStandardSearch) {
  for (size_t length = 0; length <= 20; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      std::u16string text(length, u'\uFF1C');
      if (at < length) text[at] = u'<';
      const std::u16string_view view(text);
      for (size_t from = 0; from <= length + 2; ++from) {
        EXPECT_EQ(FindUnit(view, u'<', from), view.find(u'<', from)) << length << " " << at << " " << from;
      }
    }
  }
}

// Every length around the four-unit steps, one unit changed at every offset (in its high byte
// only, so a compare of low bytes would pass), views taken from the middle of a longer text.
TEST(SameUnits, AnswersAsTheStandardCompare) {
  const std::u16string whole(40, u'\u4E00');
  for (size_t length = 0; length <= 19; ++length) {
    const std::u16string_view a = std::u16string_view(whole).substr(3, length);
    EXPECT_TRUE(SameUnits(a, std::u16string_view(whole).substr(17, length))) << length;
    EXPECT_FALSE(SameUnits(a, std::u16string_view(whole).substr(17, length + 1))) << length;
    for (size_t at = 0; at < length; ++at) {
      std::u16string other(length, u'\u4E00');
      other[at] = u'\u4F00';
      EXPECT_FALSE(SameUnits(a, other)) << length << " " << at;
    }
  }
}

TEST(FindUnit, FindsTheFirstOfSeveralAndHighUnits) {
  constexpr char16_t kHigh = 0xD840;
  constexpr char16_t kLow = 0xDC00;
  std::u16string text = u"abcdefgh\U00020000ij";
  text += kHigh;
  text += u"kl";
  EXPECT_EQ(FindUnit(text, kHigh), 8u);
  EXPECT_EQ(FindUnit(text, kHigh, 9), 12u);
  EXPECT_EQ(FindUnit(text, kLow), 9u);
  EXPECT_EQ(FindUnit(text, u'\0'), std::u16string_view::npos);
  EXPECT_EQ(FindUnit(std::u16string_view(u"a\0b", 3), u'\0'), 1u);
}

}  // namespace
