/*
 * Converts small markups, marks hits in the converted text and checks which pieces of the markup
 * ClipConvertedHits gives back. Offsets are looked up by the text at them, in the converted text
 * for a hit and in the markup for the expected piece, so the two sides stay readable although
 * their numbers differ. The cases cover hits that are split, cut or dropped, and pieces that are
 * joined again.
 */
#include "service/library/converted_hits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Offset of the first occurrence of what in text (after from).
int32_t At(std::u16string_view text, std::u16string_view what, size_t from = 0) {
  // A missing text is reported but does not stop the test: npos then goes on as the offset -1.
  const size_t at = text.find(what, from);
  EXPECT_NE(at, std::u16string_view::npos) << CString(what).ToUtf8();
  return static_cast<int32_t>(at);
}

TEST(ConvertedHitsTest, HitsComeBackAsPiecesOfTheMarkupText) {
  // The lb leaves nothing in the converted text, so abcd is one stretch there but two in the
  // markup. The hit on bc at offset 10 therefore comes back as b at 18 and c at 24, one unit each.
  const std::u16string markup = u"<p><sb type='B'/>ab<lb/>cd</p>";
  const CConvertResult converted = ConvertMappedG(markup);
  const std::u16string_view text = converted.text.view();
  // The cases below take their offsets from this text, so another conversion result ends the test
  // here.
  ASSERT_EQ(text, u"<p ><big>abcd</big></p>");
  struct Case {
    const char* what;
    CHitList hits;
    CHitList pieces;
  };
  const Case cases[] = {
      {"a hit across joined pieces keeps its id on both",
       {{7, At(text, u"bc"), 2}},
       {{7, At(markup, u"b<lb"), 1}, {7, At(markup, u"cd"), 1}}},
      {"a hit on the converter's own tag gives nothing", {{1, At(text, u"<big>"), 5}}, {}},
      {"a hit reaching over a tag keeps its text", {{2, At(text, u">a"), 2}}, {{2, At(markup, u"ab"), 1}}},
      {"a hit past the end keeps what lies in text", {{3, At(text, u"d"), 100}}, {{3, At(markup, u"d<"), 1}}},
      {"a hit before the text gives nothing", {{4, -5, 3}}, {}},
      {"hits in any order come back in position order",
       {{1, At(text, u"c"), 1}, {2, At(text, u"a"), 1}},
       {{2, At(markup, u"ab"), 1}, {1, At(markup, u"cd"), 1}}},
      {"no hits", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ClipConvertedHits(converted, c.hits), c.pieces);
  }
}

TEST(ConvertedHitsTest, PiecesOfOneHitThatMeetAreJoined) {
  struct Case {
    const char* what;
    CConvertResult (*convert)(std::u16string_view);
    std::u16string markup;
    std::u16string hitText;     // the hit, found in the converted text
    std::u16string occurrence;  // where it comes back, found in the markup
    bool twice;                 // the converted text holds the hit twice, and both are hit
  };
  const Case cases[] = {
      {"a reversed run maps character by character", ConvertMappedG, u"<p><sb/><bb direction='↓'/>a\U00020000c</p>",
       u"c\U00020000a", u"a\U00020000c", false},
      {"a title written twice is one place of the markup", ConvertMappedF, u"<p><big><title>T</title></big></p>", u"T",
       u"T", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CConvertResult converted = c.convert(c.markup);
    const std::u16string_view text = converted.text.view();
    // Lengths count UTF-16 units: U+20000 takes two, so the hit on the reversed run is four units
    // long, as is its single expected piece.
    CHitList hits = {{5, At(text, c.hitText), static_cast<int32_t>(c.hitText.size())}};
    // Searching from one unit past the first hit finds the title's second copy. Both hits have id
    // 5 and map to the same T, which must come back once.
    if (c.twice) hits.push_back({5, At(text, c.hitText, hits[0].pos + 1), hits[0].len});
    EXPECT_EQ(ClipConvertedHits(converted, hits),
              (CHitList{{5, At(c.markup, c.occurrence), static_cast<int32_t>(c.occurrence.size())}}));
  }
}

TEST(ConvertedHitsTest, ABreakInTheSmallTextIsNotMarkup) {
  const std::u16string markup = u"<p><sb/>x<sb type='B'/>y</p>";
  const CConvertResult converted = ConvertMappedG(markup);
  const std::u16string_view text = converted.text.view();
  ASSERT_EQ(text, u"<p ><big>y</big><small>x<br /></small></p>");
  // The seven units are x and the six of the converter's br tag; only x has a place in the markup.
  EXPECT_EQ(ClipConvertedHits(converted, {{0, At(text, u"x<br />"), 7}}), (CHitList{{0, At(markup, u"x<sb"), 1}}));
}

}  // namespace
