/*
 * Checks that counting and cutting markup text agree on what one character is, using one table for
 * all three functions, with edge cases such as lone surrogates and unfinished references.
 */
#include "service/library/markup_character.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MarkupCharacterTest, CountsAndCutsWholeCharacters) {
  struct Case {
    const char* what;
    std::u16string text;
    size_t count;
    // Passed to both the first and the last cut, which may overlap: 2 of the 3 characters around a
    // surrogate pair takes the pair both times.
    size_t cut;
    std::u16string first;
    std::u16string last;
  };
  // In the unterminated case the ";" is 41 units behind the "&", past the 32-unit limit, so the
  // count is 1 + 40 + 1 = 42.
  const Case cases[] = {
      {"plain units", u"abcd", 4, 2, u"ab", u"cd"},
      {"a surrogate pair is one character", u"a\U00020000b", 3, 2, u"a\U00020000", u"\U00020000b"},
      {"references are one character", u"&amp;x&#x4E00;", 3, 1, u"&amp;", u"&#x4E00;"},
      {"a lone surrogate and a lone & are one unit each", u"\xD800&a", 3, 2, u"\xD800&", u"&a"},
      {"\"&\" with no \";\" in reach is one unit", u"&" + std::u16string(40, u'a') + u";", 42, 1, u"&", u";"},
      {"fewer characters than the cut", u"ab", 2, 5, u"ab", u"ab"},
      {"a cut of nothing", u"ab", 2, 0, u"", u""},
      {"the empty text", u"", 0, 3, u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CountMarkupCharacters(c.text), c.count);
    EXPECT_EQ(FirstMarkupCharacters(c.text, c.cut), c.first);
    EXPECT_EQ(LastMarkupCharacters(c.text, c.cut), c.last);
  }
}

}  // namespace
