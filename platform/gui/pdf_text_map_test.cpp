#include "platform/gui/pdf_text_map.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A text map as Qt writes it, with the lines given between its two blocks' markers.
std::string TextMap(const std::string& chars, const std::string& ranges) {
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
         "1 beginbfchar\n" +
         chars + "endbfchar\n1 beginbfrange\n" + ranges + "endbfrange\nendcmap\n";
}

TEST(PdfTextMap, RadicalDestinationsBecomeTheirIdeographsInPlace) {
  const struct {
    const char* name;
    std::string chars, ranges;
    std::string mappedChars, mappedRanges;
    int changed;
  } cases[] = {
      {"a listed range", "", "<0001> <0003> [<2F26> <66F0> <2EDA>]\n", "", "<0001> <0003> [<5B50> <66F0> <9875>]\n", 2},
      {"a range of one", "", "<0004> <0004> <2F08>\n", "", "<0004> <0004> <4EBA>\n", 1},
      // Counting up from a radical would name the wrong characters: left as it is.
      {"a range of two from one", "", "<0005> <0006> <2F08>\n", "", "<0005> <0006> <2F08>\n", 0},
      {"a char, lower-case hex", "<0007> <2f26>\n", "", "<0007> <5B50>\n", "", 1},
      // Sources are glyph numbers, never mapped; a radical whose ideograph lies beyond the BMP stays.
      {"sources and a far ideograph", "<2F26> <2E87>\n", "<2F26> <2F26> <0041>\n", "<2F26> <2E87>\n",
       "<2F26> <2F26> <0041>\n", 0},
  };
  for (const auto& c : cases) {
    std::string pdf = "%PDF-1.4\n" + TextMap(c.chars, c.ranges);
    const size_t size = pdf.size();
    EXPECT_EQ(PreferIdeographsInTextMaps(&pdf), c.changed) << c.name;
    EXPECT_EQ(pdf, "%PDF-1.4\n" + TextMap(c.mappedChars, c.mappedRanges)) << c.name;
    EXPECT_EQ(pdf.size(), size) << c.name;
  }
}

TEST(PdfTextMap, OnlyTextMapsAreRewritten) {
  // A CMap of another ordering, and page content that happens to hold such a token.
  std::string other =
      "begincmap\n/Ordering (Identity)\n1 beginbfchar\n<0001> <2F26>\nendbfchar\nendcmap\n"
      "BT <2F26> Tj ET\n";
  const std::string before = other;
  EXPECT_EQ(PreferIdeographsInTextMaps(&other), 0);
  EXPECT_EQ(other, before);
  std::string cut = "begincmap\n/Ordering (UCS)\n1 beginbfchar\n<0001> <2F26>\n";
  EXPECT_EQ(PreferIdeographsInTextMaps(&cut), 0);
  // A block marker with no line after it inside its map: nothing before it is taken for its lines.
  std::string markerOnly = "<0001> <2F26>\nbegincmap /Ordering (UCS) 1 beginbfchar endcmap";
  const std::string markerOnlyBefore = markerOnly;
  EXPECT_EQ(PreferIdeographsInTextMaps(&markerOnly), 0);
  EXPECT_EQ(markerOnly, markerOnlyBefore);
}

}  // namespace
