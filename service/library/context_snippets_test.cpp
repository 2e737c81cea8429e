/*
 * Pins down the exact snippet text for small marked inputs, then drives random markup through
 * conversion, search and marking to see that well-formed snippets come out. Two helpers build the
 * marks: one with an id, as the input carries them, one without, as the output shows them. The
 * tables run through a shared checker that compares the whole text and also parses it as XML. The
 * random test has no expected text to compare with, so it checks properties of each stage in the
 * order the stages feed one another.
 */
#include "service/library/context_snippets.h"

#include <gtest/gtest.h>

#include <string>

#include "common/number_text.h"
#include "common/xml_access.h"
#include "service/library/converted_hits.h"
#include "service/library/mapped_converter.h"
#include "service/library/markup_fixtures_for_tests.h"
#include "storage/fulltext/hit_marking.h"
#include "storage/fulltext/text_search.h"

namespace {

// The text goes in unescaped, so a case can place a raw reference such as "&lt;" inside a hit and
// see how the snippet treats it.
std::u16string Hit(int id, std::u16string_view text) {
  return u"<orvi.emphersize id='" + std::u16string(IntToText(id).view()) + u"'>" + std::u16string(text) +
         u"</orvi.emphersize>";
}

// The output mark carries no id: ids only group pieces while the markup is read.
std::u16string Shown(std::u16string_view text) {
  return u"<orvi.emphersize>" + std::u16string(text) + u"</orvi.emphersize>";
}

struct SnippetCase {
  const char* what;
  std::u16string markup;
  std::u16string context;
};

// The checks are EXPECTs, so one failing case does not hide those after it; the trace names the
// case.
void ExpectContexts(std::u16string_view scope, const std::vector<SnippetCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CString context = BuildHitContext(c.markup, scope);
    EXPECT_EQ(context, CString(c.context));
    // Parsing is a check of its own: an expected text that was itself malformed would still pass
    // the comparison above.
    EXPECT_NE(LoadXmlString(context.view()), nullptr) << context.ToUtf8();
  }
}

TEST(ContextSnippetsTest, TitleScopeGivesAnItemPerTitleWithHits) {
  // 25 distinct letters exceed both the left limit of 10 and the whole-right limit of 20, and show
  // exactly where a cut fell. Between two hits the text is therefore cut twice: "abcdefghij..."
  // closes the first hit and "...pqrstuvwxy" opens the second, hence the six dots. In the
  // surrogate case the left text counts 1 + 1 + 1 + 8 = 11 characters, so just the leading "&amp;"
  // is dropped.
  const std::u16string k25 = u"abcdefghijklmnopqrstuvwxy";
  ExpectContexts(
      u"title",
      {
          {"no hits", u"<title>abc</title>", u"<context></context>"},
          {"hits outside titles are not shown", u"<p>" + Hit(0, u"x") + u"</p><title>t</title>",
           u"<context></context>"},
          {"two hits 5 characters apart", u"<title>前" + Hit(0, u"甲") + u"12345" + Hit(1, u"乙") + u"後</title>",
           u"<context><item>前" + Shown(u"甲") + u"12345" + Shown(u"乙") + u"後</item></context>"},
          {"a long left context shows its last 10 characters", u"<title>" + k25 + Hit(0, u"H") + u"</title>",
           u"<context><item>...pqrstuvwxy" + Shown(u"H") + u"</item></context>"},
          {"a right context of 20 characters is shown whole",
           u"<title>" + Hit(0, u"H") + k25.substr(0, 20) + u"</title>",
           u"<context><item>" + Shown(u"H") + k25.substr(0, 20) + u"</item></context>"},
          {"a longer one shows its first 10", u"<title>" + Hit(0, u"H") + k25 + Hit(1, u"I") + u"</title>",
           u"<context><item>" + Shown(u"H") + u"abcdefghij......pqrstuvwxy" + Shown(u"I") + u"</item></context>"},
          {"cuts keep surrogate pairs and references whole",
           u"<title>" + std::u16string(u"&amp;\U00020000&#x4E00;").append(u"abcdefgh") + Hit(0, u"H") +
               u"\U00020000&amp;" + std::u16string(20, u'z') + u"</title>",
           u"<context><item>...\U00020000&#x4E00;abcdefgh" + Shown(u"H") +
               u"\U00020000&amp;zzzzzzzz...</item></context>"},
          {"runs are trimmed of CR, LF and TAB", u"<title>\r\na<lb/>\tb " + Hit(0, u"H") + u"</title>",
           u"<context><item>ab " + Shown(u"H") + u"</item></context>"},
          {"a stray \"&\", \">\" and a lone surrogate are escaped",
           u"<title>AT&T]]>\xD800" + Hit(0, u"&lt;") + u"</title>",
           u"<context><item>AT&amp;T]]&gt;\uFFFD" + Shown(u"&lt;") + u"</item></context>"},
          {"references XML cannot hold here are shown as written",
           u"<title>&#0;&#xD800;&nbsp;&#;&#x110000;" + Hit(0, u"&#X41;") + u"&#65;&quot;</title>",
           u"<context><item>&amp;#0;&amp;#xD800;&amp;nbsp;&amp;#;&amp;#x110000;" + Shown(u"&amp;#X41;") +
               u"&#65;&quot;</item></context>"},
          {"an unclosed mark and a stray end give defined output",
           u"<title>a</orvi.emphersize>b<orvi.emphersize id='1'>c</title>",
           u"<context><item>a" + Shown(u"") + u"b</item></context>"},
      });
}

TEST(ContextSnippetsTest, NoteScopeAndTenOfManyTitles) {
  // The title's hit leaves no trace: text outside the scope is not collected, and an end mark
  // there adds no record.
  ExpectContexts(u"note",
                 {{"notes are a scope too", u"<note>n" + Hit(0, u"H") + u"</note><title>" + Hit(1, u"T") + u"</title>",
                   u"<context><item>n" + Shown(u"H") + u"</item></context>"}});
  std::u16string twelve;
  for (int i = 0; i < 12; ++i) twelve += u"<title>" + Hit(i, IntToText(i).view()) + u"</title>";
  std::u16string shown = u"<context>";
  // With n = 12, item i shows title i * 12 / 10 rounded down: i = 4 gives 4, i = 5 gives 6 and i =
  // 9 gives 10, so titles 5 and 11 are left out.
  for (int i : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}) shown += u"<item>" + Shown(IntToText(i).view()) + u"</item>";
  EXPECT_EQ(BuildHitContext(twelve, u"title"), CString(shown + u"</context>"));
}

TEST(ContextSnippetsTest, OtherScopesGiveAnItemPerHitWithPageAndRow) {
  // Page and row carry over from hit to hit until a "pb" or "lb" with an id replaces them, so the
  // second hit keeps 3 and 7 past the bare tags. Joining goes by id alone: "x" reads as 0, so the
  // following hit with id 0 is merged and brings the "b" between them along. The unmatched end
  // mark makes an empty hit with the default id 0; the real hit after it has id 1, or the two
  // would merge.
  ExpectContexts(u"content",
                 {
                     {"no hits", u"<p>abc</p>", u"<context></context>"},
                     {"page and row from the last pb and lb with an id",
                      u"<pb id='3'/><lb id='7'/>xx" + Hit(0, u"甲") + u"yyyyyyyyyyyyyyyyyyyyy<lb/><pb/>" +
                          Hit(1, u"乙") + u"<lb id='8'/>" + Hit(2, u"丙"),
                      u"<context><item page='3' row='7'>xx" + Shown(u"甲") +
                          u"yyyyyyyyyy...</item><item page='3' row='7'>"
                          u"...yyyyyyyyyy" +
                          Shown(u"乙") + u"</item><item page='3' row='8'>" + Shown(u"丙") + u"</item></context>"},
                     {"pieces of one hit are joined with the text between them",
                      u"a" + Hit(2, u"bc") + u"d" + Hit(2, u"e") + u"f" + Hit(3, u"g"),
                      u"<context><item page='' row=''>a" + Shown(u"bcde") + u"f</item><item page='' row=''>" +
                          Shown(u"g") + u"</item></context>"},
                     {"a tag inside a hit does not end it", u"<orvi.emphersize id='1'>ab<lb/>cd</orvi.emphersize>e",
                      u"<context><item page='' row=''>" + Shown(u"abcd") + u"e</item></context>"},
                     {"a non-numeric id reads as 0", u"<orvi.emphersize id='x'>a</orvi.emphersize>b" + Hit(0, u"c"),
                      u"<context><item page='' row=''>" + Shown(u"abc") + u"</item></context>"},
                     {"page and row values are escaped", u"<pb id=\"a'&amp;\"/><lb id='<'/>" + Hit(0, u"h"),
                      u"<context><item page='a&apos;&amp;amp;' row='&lt;'>" + Shown(u"h") + u"</item></context>"},
                     {"an unmatched end mark gives defined output", u"</orvi.emphersize>a" + Hit(1, u"b"),
                      u"<context><item page='' row=''>" + Shown(u"") + u"a</item><item page='' row=''>" + Shown(u"b") +
                          u"</item></context>"},
                 });
}

TEST(ContextSnippetsTest, AtMostTwentyHitsAreListed) {
  // The twentieth keeps its right context; later hits, and pieces of them, change nothing.
  std::u16string markup;
  // Each hit comes as two pieces with one id, so the limit must count joined hits, not marks: 60
  // marks make 30 hits.
  for (int i = 0; i < 30; ++i) markup += Hit(i, IntToText(i).view()) + Hit(i, u"+") + u"-";
  std::u16string shown = u"<context>";
  // The "-" after hit 19 is held by the record of hit 20, which is read but not shown. Each "-"
  // appears once, since a right context shown whole is not repeated as the next left context.
  for (int i = 0; i < 20; ++i) {
    shown += u"<item page='' row=''>" + Shown(IntToText(i).str() + u"+") + u"-</item>";
  }
  EXPECT_EQ(BuildHitContext(markup, u"content"), CString(shown + u"</context>"));
}

// The whole path of a search result: markup converted, searched, its hits mapped back and
// marked in the markup, and the snippets made of that.
TEST(ContextSnippetsTest, SearchedRandomMarkupGivesWellFormedSnippets) {
  CRandomMarkup random(1017);
  CHitCounter counter;
  size_t piecesMarked = 0;  // so that the search is seen to find something
  for (int round = 0; round < 200; ++round) {
    const std::u16string markup = random.Make();
    for (auto convert : {ConvertMappedF, ConvertMappedG}) {
      const CConvertResult converted = convert(markup);
      // One query is a surrogate pair, and one has two characters, which tags in the markup may
      // separate.
      for (std::u16string_view query : {u"中", u"\U00020000", u"五六", u"b"}) {
        SCOPED_TRACE(testing::Message() << CString(query).ToUtf8() << " in " << CString(markup).ToUtf8());
        // After clipping, positions and lengths refer to the markup, not to the converted text
        // that was searched.
        const CHitList pieces =
            ClipConvertedHits(converted, SearchInText(query, converted.text.view(), PunctuationMode::kKeep, &counter));
        for (const CHit& piece : pieces) {
          const std::u16string_view found = std::u16string_view(markup).substr(piece.pos, piece.len);
          // A match split by tags comes back in pieces, so a piece need only be part of the query,
          // not equal to it.
          EXPECT_NE(query.find(found), std::u16string_view::npos) << CString(found).ToUtf8();
        }
        piecesMarked += pieces.size();
        const CString marked = WrapHitsWithIds(markup, pieces);
        // Checked before any snippet is built, so that a mark cutting through a tag is reported
        // here; ASSERT ends the test at the first bad text.
        ASSERT_TRUE(IsWellFormedMarkup(marked.view())) << marked.ToUtf8();
        // The two scopes take the two different handlers: one item per title, and one item per
        // hit.
        for (std::u16string_view scope : {u"title", u"content"}) {
          const CString context = BuildHitContext(marked.view(), scope);
          ASSERT_NE(LoadXmlString(context.view()), nullptr) << context.ToUtf8();
        }
      }
    }
  }
  // Without hits, the checks on pieces would pass without testing anything. The 200 rounds make
  // 200 * 2 * 4 = 1600 searches, which must mark more than 100 pieces together.
  EXPECT_GT(piecesMarked, 100u);
}

}  // namespace
