/*
 * Tests converters E, F and G in two ways. Tables of small markups pin the exact text each
 * converter writes, and two more tests pin a map and the piece lists. The round trips need no
 * expected text: they tokenize the converter's own output, follow each character found there back
 * through the map, and compare its units with the markup. They run over fixed samples and then
 * over seeded random markup, so a slip in the map can show up even where the tables still pass.
 */
#include "service/library/mapped_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/library/converted_hits.h"
#include "service/library/markup_character.h"
#include "service/library/markup_fixtures_for_tests.h"
#include "service/library/markup_tokenizer.h"

namespace {

using Converter = CConvertResult (*)(std::u16string_view);

struct NamedConverter {
  const char* name;
  Converter convert;
};

const NamedConverter kConverters[] = {{"E", ConvertMappedE}, {"F", ConvertMappedF}, {"G", ConvertMappedG}};

struct ConvertCase {
  const char* what;
  std::u16string markup;
  std::u16string text;
};

// Compares the text alone, so a wrong map or piece list goes unnoticed here.
void ExpectTexts(Converter convert, const std::vector<ConvertCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convert(c.markup).text, CString(c.text));
  }
}

// The tokenizer reports a self-closing tag as a start and an end, which is why gaiji comes out as
// a pair of tags. It skips comments itself but hands over the XML declaration as a start tag named
// "?xml", so dropping that one is the converter's work.
TEST(MappedConverterTest, ConverterEKeepsElementsWithoutAttributes) {
  ExpectTexts(ConvertMappedE,
              {
                  {"blanks trimmed, attributes dropped", u"<p x='1'>  abc</p>", u"<p>abc</p>"},
                  {"milestones and sections dropped", u"<section><sb type='B'/>a<lb/>b<bb/><pb n='1'/><ib/>c</section>",
                   u"abc"},
                  {"a self-closing unknown element", u"<l>a<gaiji src='x'/>b</l>", u"<l>a<gaiji></gaiji>b</l>"},
                  {"U+3000, CR, LF and TAB trimmed", u"<p>\u3000\r\n\ta b\t</p>", u"<p>a b</p>"},
                  {"declarations and comments dropped", u"<?xml version='1.0'?><!-- c --><p>a</p>", u"<p>a</p>"},
                  {"the empty markup", u"", u""},
              });
}

// Big text is gathered over the whole paragraph and written before the small text, so a, b, c with
// only b small gives "ac", then "b". In the downward case each piece is reversed and put in front
// of the earlier ones, with "&amp;amp;" moved as one character so that the reference stays
// readable.
TEST(MappedConverterTest, ConverterFSortsTextByBigAndSmall) {
  ExpectTexts(
      ConvertMappedF,
      {
          {"text outside big and small is dropped", u"<p>lost<big>a</big></p>", u"<p ><big>a</big></p>"},
          {"big runs of both pairs, then small", u"<p><big>a</big><small>b</small><bb/><big>c</big></p>",
           u"<p ><big>ac</big><small>b</small></p>"},
          {"a big start breaks the small text", u"<p><small>x</small><big>y</big></p>",
           u"<p ><big>y</big><small>x<br /></small></p>"},
          {"a title inside big text is written twice", u"<p><big><title n='1'>T</title>x</big></p>",
           u"<p ><title n='1'>T</title><big>Tx</big></p>"},
          {"notes get no tags", u"<p><small><note>n</note></small></p>", u"<p ><small>n</small></p>"},
          {"a downward run reversed by character",
           u"<article><bb direction='↓'/><big>a\U00020000</big><big>&amp;b</big></article>",
           u"<article ><big>b&amp;\U00020000a</big></article>"},
          {"an empty paragraph renders no runs", u"<section><p></p></section>", u"<section ><p ></p></section>"},
      });
}

// The sb state outlives element boundaries: in the fourth case the sb stands before the paragraph
// and still makes "d" big. In the last case "ab" becomes "ba", then "cd" becomes "dc" and goes in
// front, the same as reversing "abcd" at once.
TEST(MappedConverterTest, ConverterGSortsTextBySb) {
  ExpectTexts(ConvertMappedG, {
                                  {"text before the first sb waits for a title", u"<p>t</p><title>T</title>",
                                   u"<p ></p><title >tT</title>"},
                                  {"sb type B is big, any other small", u"<p><sb type='B'/>a<sb/>b</p>",
                                   u"<p ><big>a</big><small>b</small></p>"},
                                  {"a switch to big breaks the small text", u"<p><sb/>x<sb type='B'/>y</p>",
                                   u"<p ><big>y</big><small>x<br /></small></p>"},
                                  {"text after a title stays the next title's until an sb",
                                   u"<title>A</title>b<title>C</title><sb type='B'/><p>d</p>",
                                   u"<title >A</title><title >bC</title><p ><big>d</big></p>"},
                                  {"a downward run reversed piece by piece",
                                   u"<p><sb/><bb direction='↓'/>ab<lb/>cd</p>", u"<p ><small>dcba</small></p>"},
                              });
}

TEST(MappedConverterTest, ConverterEMapsAndListsTrimmedPieces) {
  const std::u16string markup = u"<p x='1'>  abc</p>";
  const CConvertResult result = ConvertMappedE(markup);
  ASSERT_EQ(result.text, CString(u"<p>abc</p>"));
  const int32_t a = static_cast<int32_t>(markup.find(u'a'));
  // The markup has "a" at offset 11, so units 3 to 5 of the text come from 11 to 13; the tags on
  // both sides are the converter's own.
  EXPECT_EQ(result.map.GetPairs(),
            (std::vector<CPositionMap::Pair>{{0, kUnmappedSource}, {3, a}, {6, kUnmappedSource}}));
  EXPECT_EQ(result.pieces, (CHitList{{0, a, 3}}));
}

// Neither converter writes this text into its runs, as it has no big or small element and no sb
// around it, yet both must list it. The blanks at 3 and 5 count, giving length 3.
TEST(MappedConverterTest, ConvertersFAndGListEveryPieceUntrimmed) {
  const std::u16string markup = u"<p> a <lb/>b</p>";
  for (Converter convert : {ConvertMappedF, ConvertMappedG}) {
    EXPECT_EQ(convert(markup).pieces, (CHitList{{0, 3, 3}, {0, 11, 1}}));
  }
}

// The text pieces of a converted text, as offsets into it.
class CTextCollector final : public CMarkupHandler {
 public:
  void OnStartElement(const CTextPiece&, const CTextPiece&) override {}
  void OnEndElement(const CTextPiece&) override {}
  // The tokenizer points a piece into the buffer it reads, so the collected pieces hold only as
  // long as the converted text lives.
  void OnText(const CTextPiece& text) override { pieces.push_back(text); }
  std::vector<CTextPiece> pieces;
};

// Every stretch of the map that says it was copied holds the markup's units at its source, and
// every unit of text in the converted text lies in such a stretch.
void ExpectMapHolds(std::u16string_view markup, const CConvertResult& result) {
  const std::u16string_view text = result.text.view();
  const auto& pairs = result.map.GetPairs();
  std::vector<bool> copied(text.size(), false);
  for (size_t i = 0; i < pairs.size(); ++i) {
    const size_t from = static_cast<size_t>(pairs[i].outputOffset);
    // A pair stores only its start; the next pair, or the end of the text, closes the stretch.
    // Requiring from < to therefore also requires rising offsets and no empty stretch.
    const size_t to = i + 1 < pairs.size() ? static_cast<size_t>(pairs[i + 1].outputOffset) : text.size();
    ASSERT_LT(from, to) << "pair " << i;
    // This has to precede the bound check: the marker is negative and would turn into a huge
    // unsigned offset there.
    if (pairs[i].sourceOffset == kUnmappedSource) continue;
    ASSERT_LE(pairs[i].sourceOffset + (to - from), markup.size()) << "pair " << i;
    EXPECT_EQ(text.substr(from, to - from), markup.substr(pairs[i].sourceOffset, to - from)) << "pair " << i;
    for (size_t k = from; k < to; ++k) copied[k] = true;
  }
  CTextCollector collector;
  TokenizeMarkup(text, &collector);
  for (const CTextPiece& piece : collector.pieces) {
    for (int32_t k = 0; k < piece.length; ++k) EXPECT_TRUE(copied[piece.position + k]) << "unit " << piece.position + k;
  }
}

// Each character of the converted text's text, taken as a hit of its own, comes back as the
// same units of the markup.
void ExpectCharactersMapBack(std::u16string_view markup, const CConvertResult& result) {
  const std::u16string_view text = result.text.view();
  CTextCollector collector;
  TokenizeMarkup(text, &collector);
  CHitList hits;
  std::vector<std::u16string_view> characters;
  for (const CTextPiece& piece : collector.pieces) {
    const std::u16string_view units = piece.view();
    // Steps by whole characters, so a surrogate pair or a reference is one hit. A map that cut
    // through one would not bring it back in one part.
    for (size_t i = 0; i < units.size(); i += MarkupCharacterLength(units, i)) {
      const int32_t length = static_cast<int32_t>(MarkupCharacterLength(units, i));
      // The id is the hit's own index, read before the push, so it also indexes characters and
      // found. For the first fixture "b" is hit {1, 4, 1} and must come back at markup offset 12.
      hits.push_back({static_cast<int32_t>(hits.size()), piece.position + static_cast<int32_t>(i), length});
      characters.push_back(units.substr(i, length));
    }
  }
  std::vector<int> found(hits.size(), 0);
  for (const CHit& piece : ClipConvertedHits(result, hits)) {
    ASSERT_GE(piece.id, 0);
    ASSERT_LT(static_cast<size_t>(piece.id), hits.size());
    ++found[piece.id];
    EXPECT_EQ(markup.substr(piece.pos, piece.len), characters[piece.id]) << "character " << piece.id;
  }
  // A count of 0 is a lost character, 2 one that came back in two parts. Only characters present
  // in the converted text are counted, so text a converter leaves out is not noticed.
  for (size_t id = 0; id < hits.size(); ++id) EXPECT_EQ(found[id], 1) << "character " << id;
}

const std::u16string kFixtures[] = {
    u"<p x='1'>  abc</p>",
    u"<?xml version='1.0'?><article><title>題</title><sb type='B'/><p>正文<lb id='1'/>\u3000接續</p></article>",
    u"<p><sb/>注<sb type='B'/>經<bb direction='↓'/>a\U00020000&amp;b<lb/>cd<bb/>ef</p>",
    u"<p><big><title>T</title>x</big><small>y<note>n</note></small><bb direction='↓'/><small>&#x4E00;z</small></p>",
    u"<section><p><big>a</big>\r\n\t<big> b </big></p></section><title>t<gaiji/>u</title>",
};

// The map's invariants and well-formed output, for every converter over markup.
void ExpectRoundTrip(std::u16string_view markup) {
  for (const auto& converter : kConverters) {
    SCOPED_TRACE(testing::Message() << converter.name << " over " << CString(markup).ToUtf8());
    const CConvertResult result = converter.convert(markup);
    // A failed ASSERT leaves only the helper it stands in, so the later checks still run and
    // report.
    ExpectMapHolds(markup, result);
    ExpectCharactersMapBack(markup, result);
    // Needs a real parser, since the tokenizer used by the checks above does not look at nesting.
    EXPECT_TRUE(IsWellFormedMarkup(result.text.view())) << result.text.ToUtf8();
  }
}

TEST(MappedConverterTest, MapsLeadEveryCharacterBackToItsSource) {
  for (const auto& markup : kFixtures) ExpectRoundTrip(markup);
}

TEST(MappedConverterTest, RandomMarkupRoundTripsThroughEveryConverter) {
  // The fixed seed lets a failing round be repeated.
  CRandomMarkup random(20240611);
  for (int round = 0; round < 400; ++round) {
    const std::u16string markup = random.Make();
    // Broken input could make the output check fail with no fault in the converter.
    ASSERT_TRUE(IsWellFormedMarkup(markup));
    ExpectRoundTrip(markup);
    // Stops at the first bad round, because failures inside the helpers do not end this test by
    // themselves.
    if (HasFailure()) return;
  }
}

}  // namespace
