/*
 * Feeds short markups to converters A and B and compares the index text with spelled-out
 * expectations, or by length and ending where the text is too long to spell out. The calls use the
 * overloads that return a string, which forward to the ones that write into a given string. Each
 * converter type keeps one object per thread and restarts it for every markup, so the table rows
 * are independent only as long as that restart clears everything. In the expected paragraphs the
 * pair closed by a "bb" comes before the current one, and an empty pair shows as an empty small
 * element.
 */
#include "service/library/index_text_converter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One table row. EXPECT_EQ carries on after a failure, so "what" goes into the trace to tell which
// row failed; indexText is the complete output, not an excerpt.
struct ConverterCase {
  const char* what;
  std::u16string markup;
  std::u16string indexText;
};

TEST(IndexTextConverterTest, ConverterASwitchesRunsAtSb) {
  // The blank before the closing bracket of a start tag is written even without attributes. The
  // row with the stray end tag x shows that the stack pops without comparing names: x closes the
  // title, so "b" falls outside it, and the later title end tag writes the buffered "a".
  const ConverterCase cases[] = {
      {"an empty paragraph renders both pairs empty", u"<p></p>", u"<p ><small></small><small></small></p>"},
      {"text before the first sb is dropped", u"<p>lost<sb type='B'/>kept</p>",
       u"<p ><small></small><big>kept</big></p>"},
      {"an sb start tag switches like a self-closing one", u"<p>lost<sb type='B'>kept</sb></p>",
       u"<p ><small></small><big>kept</big></p>"},
      {"any other type is commentary", u"<p><sb type='A'/>c</p>", u"<p ><small></small><small>c</small></p>"},
      {"a switch to main text breaks the commentary", u"<p><sb/>x<sb type='B'/>y</p>",
       u"<p ><small></small><big>y</big><small>x<br /></small></p>"},
      {"a title is written in the title and in the run", u"<p><sb type='B'/><title n='1'>T</title>x</p>",
       u"<p ><title n='1'>T</title><small></small><big>Tx</big></p>"},
      {"a note keeps its text; outside a run it is nowhere else", u"<note n='1'>注</note>", u"<note n='1'>注</note>"},
      {"the run kind outlasts the paragraph", u"<p><sb type='B'/>a</p><p>b</p>",
       u"<p ><small></small><big>a</big></p><p ><small></small><big>b</big></p>"},
      {"a bb closes the run into the first pair", u"<p><sb type='B'/>a<bb/>b</p>", u"<p ><big>a</big><big>b</big></p>"},
      {"a downward run is reversed piece by piece", u"<p><sb type='A'/><bb direction='↓'/>ab<lb/>cd</p>",
       u"<p ><small></small><small>dcba</small></p>"},
      {"reversal keeps surrogate pairs and references whole",
       u"<p><sb type='B'/><bb direction='↓'/>a\U00020000b&amp;c</p>",
       u"<p ><small></small><big>c&amp;b\U00020000a</big></p>"},
      {"a bb after a downward run keeps it whole and reads onwards", u"<p><sb/><bb direction='↓'/>ab<lb/>cd<bb/>ef</p>",
       u"<p ><small>dcba</small><small>ef</small></p>"},
      {"a break in a downward run goes in front", u"<p><bb direction='↓'/><sb/>xy<sb type='B'/>z</p>",
       u"<p ><small></small><big>z</big><small><br />yx</small></p>"},
      {"sections and articles", u"<section id='s'><article><sb type='B'/>x</article></section>",
       u"<section id='s'><article ><small></small><big>x</big></article></section>"},
      {"big and small elements do not switch", u"<p><big>a</big></p>", u"<p ><small></small><small></small></p>"},
      {"CR, LF and TAB are trimmed, blanks kept", u"<p><sb type='B'/>\r\n\ta b \t\n</p>",
       u"<p ><small></small><big>a b </big></p>"},
      {"an end tag pops whatever is open", u"<title>a</x>b</title>", u"<title >a</title>"},
      {"unbalanced end tags pop nothing", u"</a></b><title>t</title>", u"<title >t</title>"},
      {"other elements give nothing", u"<div1><head>h</head><pb id='3'/></div1>", u""},
      {"an unclosed paragraph gives only its start", u"<p><sb type='B'/>x", u"<p >"},
      {"the empty markup", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ConvertToIndexTextA(c.markup), CString(c.indexText));
  }
}

// Nothing a markup leaves open reaches the next one: a run of either kind, a downward run, an open
// title or note, open elements, punctuation dropped.
TEST(IndexTextConverterTest, EachMarkupStartsAfresh) {
  // Built to betray leftovers: "lost" would enter a run if the run kind survived, or the title if
  // an open title did; the full-width commas would vanish if dropping survived; "x，n" would come
  // out reversed if the downward direction did.
  const std::u16string next = u"<p>lost<title>t，</title><sb type='B'/>x，<note>n</note></p>";
  const CString expectedA = u"<p ><title >t，</title><note >n</note><small></small><big>x，n</big></p>";
  // Converter B ignores "sb", so no run opens here: "x，" disappears, "n" stays in the note alone,
  // and both pairs render empty.
  const CString expectedB = u"<p ><title >t，</title><note >n</note><small></small><small></small></p>";
  const std::u16string left[] = {
      u"<p><sb type='B'/>a", u"<p><sb/>a",   u"<p><bb direction='↓'/><sb type='B'/>ab",
      u"<title>t",           u"<note>n",     u"<section><article><p>",
      u"<p><big>a",          u"<p><small>a",
  };
  for (const std::u16string& markup : left) {
    SCOPED_TRACE(CString(markup).ToUtf8());
    // The result is discarded; the call matters for the state it leaves in this thread's
    // converter, including dropped punctuation, which the next call must not inherit.
    ConvertToIndexTextA(markup, IndexPunctuation::kDrop);
    EXPECT_EQ(ConvertToIndexTextA(next), expectedA);
    // B has a converter object of its own, so the call to A above did not prepare it.
    ConvertToIndexTextB(markup, IndexPunctuation::kDrop);
    EXPECT_EQ(ConvertToIndexTextB(next), expectedB);
  }
}

TEST(IndexTextConverterTest, ConverterBSwitchesRunsAtBigAndSmall) {
  // The joined downward article, traced: "bb" moves "a" to the first pair, "bc" is reversed to
  // "cb", "d" goes in front to give "dcb", and joining the pairs at the article's end gives
  // "adcb".
  const ConverterCase cases[] = {
      {"text before the first run is dropped; sb does nothing", u"<p>lost<sb type='B'/>x</p>",
       u"<p ><small></small><small></small></p>"},
      {"big then small", u"<p><big>a</big><small>b</small></p>",
       u"<p ><small></small><big>a</big><small>b</small></p>"},
      {"the other names of big and small", u"<p><orvi.big>a</orvi.big><疏>b</疏><校勘记>c</校勘记></p>",
       u"<p ><small></small><big>a</big><small>bc</small></p>"},
      {"a switch to big breaks the small text", u"<p><small>x</small><big>y</big></p>",
       u"<p ><small></small><big>y</big><small>x<br /></small></p>"},
      {"a paragraph renders its two pairs apart", u"<p><big>a</big><bb/><big>b</big></p>",
       u"<p ><big>a</big><big>b</big></p>"},
      {"an article renders them joined", u"<article><big>a</big><bb/><big>b</big></article>",
       u"<article ><big>ab</big></article>"},
      {"an article joins a downward run behind the first pair",
       u"<article><big>a</big><bb direction='↓'/><big>bc</big><big>d</big></article>",
       u"<article ><big>adcb</big></article>"},
      {"a downward run", u"<p><bb direction='↓'/><small>ab</small><small>cd</small></p>",
       u"<p ><small></small><small>dcba</small></p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ConvertToIndexTextB(c.markup), CString(c.indexText));
  }
}

TEST(IndexTextConverterTest, DroppingPunctuationLeavesTagsAndAttributes) {
  // The comma in the attribute must survive while the text loses its marks. The entity reference
  // is plain text here, so dropping "&" and ";" leaves "amp".
  const std::u16string markup = u"<p n='a,b'><title>「序」</title><sb type='B'/>子曰：「學。」&amp;</p>";
  EXPECT_EQ(ConvertToIndexTextA(markup, IndexPunctuation::kDrop),
            CString(u"<p n='a,b'><title >序</title><small></small><big>子曰學amp</big></p>"));
  EXPECT_EQ(ConvertToIndexTextA(markup),
            CString(u"<p n='a,b'><title >「序」</title><small></small><big>子曰：「學。」&amp;</big></p>"));
  EXPECT_EQ(ConvertToIndexTextB(u"<p><big>一，二</big></p>", IndexPunctuation::kDrop),
            CString(u"<p ><small></small><big>一二</big></p>"));
}

// Sizes at which work growing with the square of the markup would not finish.
TEST(IndexTextConverterTest, DeepNestingAndLongDownwardRunsStayLinear) {
  // At this size a quadratic step shows: every "x" arrives one element deeper and asks the stack
  // whether a title or note is open, so a full scan would visit about 20 billion entries per
  // question. Putting each downward piece in front by shifting the earlier ones would move some 40
  // billion units.
  constexpr int kRepeats = 200000;
  std::u16string nested;
  std::u16string downward = u"<p><sb/><bb direction='↓'/>";
  for (int i = 0; i < kRepeats; ++i) {
    nested += u"<a>x";
    downward += u"ab<lb/>";
  }
  downward += u"</p>";
  EXPECT_EQ(ConvertToIndexTextA(nested), CString());
  const CString converted = ConvertToIndexTextA(downward);
  // Two units per repeat, plus 38 of tags: 4 for the paragraph's start, 15 for the empty first
  // pair, 15 for the small element around the run and 4 for the paragraph's end.
  EXPECT_EQ(converted.GetLength(), 2 * kRepeats + 38);
  EXPECT_TRUE(converted.EndsWith(u"bababa</small></p>"));
}

}  // namespace
