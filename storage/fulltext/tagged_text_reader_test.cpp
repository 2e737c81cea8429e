#include "storage/fulltext/tagged_text_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Pair = CPositionMap::Pair;

std::vector<int32_t> CodesOf(std::u16string_view text) { return std::vector<int32_t>(text.begin(), text.end()); }

TEST(TaggedTextReaderTest, ElementsGiveMarksAndCutTheTextIntoRuns) {
  CStringTable table;
  CTaggedTextReader reader(&table, false);
  CIndexableText text;
  reader.Read(&text, u"A<b>B</b>C", PunctuationMode::kKeep, true);
  EXPECT_EQ(text.codes, CodesOf(u"ABC"));
  EXPECT_EQ(table.Lookup(u"b"), 1);
  EXPECT_EQ(text.tagMarks, (std::vector<CTagMark>{{1, -1}, {2, -2}}));
  EXPECT_EQ(text.textRuns, (CHitList{{0, 0, 1}, {0, 4, 1}, {0, 9, 1}}));
  EXPECT_EQ(text.positionMap.GetPairs(), (std::vector<Pair>{{1, 4}, {2, 9}}));
  EXPECT_TRUE(text.supplementaryOffsets.empty());

  // Without the map flag the map stays empty; a second read starts afresh with the same ids.
  reader.Read(&text, u"<b>x</b>", PunctuationMode::kKeep, false);
  EXPECT_EQ(text.codes, CodesOf(u"x"));
  EXPECT_EQ(text.tagMarks, (std::vector<CTagMark>{{0, -1}, {1, -2}}));
  EXPECT_EQ(text.textRuns, (CHitList{{0, 3, 1}}));
  EXPECT_TRUE(text.positionMap.GetPairs().empty());
  EXPECT_EQ(table.GetCount(), 1);
}

// The marks' ids are the table's, however often a name comes back: an end tag met before its
// start tag is a name of its own until the start tag's name is added, and a table emptied and
// filled again hands out its ids afresh.
TEST(TaggedTextReaderTest, MarkIdsFollowTheTableAcrossReads) {
  CStringTable table;
  CTaggedTextReader reader(&table, false);
  CIndexableText text;
  reader.Read(&text, u"</q>a</q>", PunctuationMode::kKeep, false);
  EXPECT_EQ(text.tagMarks, (std::vector<CTagMark>{{0, -1}, {1, -1}}));  // "/q" is name 1
  reader.Read(&text, u"<q>a</q>", PunctuationMode::kKeep, false);
  EXPECT_EQ(text.tagMarks, (std::vector<CTagMark>{{0, -3}, {1, -4}}));  // "q" is name 2
  reader.Read(&text, u"</q><q>", PunctuationMode::kKeep, false);
  EXPECT_EQ(text.tagMarks, (std::vector<CTagMark>{{0, -4}, {0, -3}}));

  const std::vector<uint8_t> empty = CStringTable().ToImage();
  ASSERT_EQ(table.LoadImage(empty.data(), empty.size()), 1);
  reader.Read(&text, u"<q><r>", PunctuationMode::kKeep, false);
  EXPECT_EQ(text.tagMarks, (std::vector<CTagMark>{{0, -1}, {0, -3}}));
  EXPECT_EQ(table.Lookup(u"q"), 1);
}

// More names than the reader keeps ids of, many alike in length and ends, read again and
// again: every mark still carries its own name's id.
TEST(TaggedTextReaderTest, ManyNamesKeepTheirIds) {
  CStringTable table;
  CTaggedTextReader reader(&table, false);
  std::u16string markup;
  for (int i = 0; i < 200; ++i) markup += u"<n" + CString::FromUtf8(std::to_string(i)).str() + u"x>a";
  CIndexableText text;
  for (int pass = 0; pass < 3; ++pass) {
    reader.Read(&text, markup, PunctuationMode::kKeep, false);
    ASSERT_EQ(text.tagMarks.size(), 200u);
    for (int i = 0; i < 200; ++i) {
      const std::u16string name = u"n" + CString::FromUtf8(std::to_string(i)).str() + u"x";
      EXPECT_EQ(text.tagMarks[static_cast<size_t>(i)].code, -table.Lookup(name)) << pass << " " << i;
    }
  }
  EXPECT_EQ(table.GetCount(), 200);

  // Names of one length that differ in one unit alone, wherever it lies, keep their own ids.
  for (size_t length = 1; length <= 26; ++length) {
    std::u16string differing;
    std::vector<std::u16string> names;
    for (size_t at = 0; at < length; ++at) {
      names.emplace_back(length, u'm');
      names.back()[at] = u'q';
      differing += u"<" + names.back() + u">a";
    }
    for (int pass = 0; pass < 2; ++pass) {
      reader.Read(&text, differing, PunctuationMode::kKeep, false);
      ASSERT_EQ(text.tagMarks.size(), names.size());
      for (size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(text.tagMarks[k].code, -table.Lookup(names[k])) << length << " " << k << " " << pass;
      }
    }
  }
}

// Tags met again are read from what the reader kept of them: every read gives the marks a new
// reader gives over the same table, also once the skip list has changed.
TEST(TaggedTextReaderTest, TagsMetAgainGiveTheMarksOfAFirstReading) {
  const std::u16string markup =
      u"</q>a<q>b</q><pb/><pb no='3'/><dec>c</dec><br/><br><p class='x'>d</p>"
      u"<校勘记 n='1'>e</校勘记><" +
      std::u16string(30, u'n') + u">f<>g</><x";
  CStringTable table;
  CIndexableText fresh;
  CTaggedTextReader(&table, false).Read(&fresh, markup, PunctuationMode::kKeep, false);
  CTaggedTextReader reader(&table, false);
  CIndexableText again;
  for (const std::vector<CString>& skipped : {std::vector<CString>{}, {u"pb", u"dec"}, {}}) {
    reader.SetSkippedTags(skipped);
    for (int pass = 0; pass < 2; ++pass) {
      reader.Read(&again, markup, PunctuationMode::kKeep, false);
      CTaggedTextReader first(&table, false);
      first.SetSkippedTags(skipped);
      first.Read(&fresh, markup, PunctuationMode::kKeep, false);
      EXPECT_EQ(again.tagMarks, fresh.tagMarks) << skipped.size() << " " << pass;
      EXPECT_EQ(again.codes, fresh.codes);
    }
  }
  // Tags of every length up to past what is kept, closed at the text's end or not closed.
  for (size_t length = 0; length < 30; ++length) {
    const std::u16string name(length, u'm');
    for (const std::u16string& text : {u"x<" + name + u">", u"x<" + name + u">y<" + name, u"<" + name}) {
      CTaggedTextReader(&table, false).Read(&fresh, text, PunctuationMode::kKeep, false);
      for (int pass = 0; pass < 2; ++pass) {
        reader.Read(&again, text, PunctuationMode::kKeep, false);
        EXPECT_EQ(again.tagMarks, fresh.tagMarks) << length << " " << pass;
        EXPECT_EQ(again.codes, fresh.codes) << length << " " << pass;
      }
    }
  }
}

// The tag that followed a tag last time is tried first: texts whose tags come in changing
// orders, from more names than the reader keeps, over a table emptied on the way, give the
// marks of a new reader every time.
TEST(TaggedTextReaderTest, TagsInChangingOrdersGiveTheMarksOfAFirstReading) {
  std::mt19937 random(1207);
  std::vector<std::u16string> tags;
  for (int k = 0; k < 90; ++k) {
    const std::u16string name = u"t" + std::u16string(static_cast<size_t>(k % 7), u'a' + k % 5) +
                                static_cast<char16_t>(u'0' + k / 10) + static_cast<char16_t>(u'0' + k % 10);
    tags.push_back(u"<" + name + u">");
    tags.push_back(u"</" + name + u">");
  }
  tags.push_back(u"<pb/>");
  CStringTable table;
  CTaggedTextReader reader(&table, false);
  reader.SetSkippedTags({u"pb"});
  CIndexableText again;
  CIndexableText fresh;
  for (int text = 0; text < 400; ++text) {
    if (text == 200) table.LoadImage(nullptr, 0);  // emptied: every id kept is stale
    std::u16string markup;
    // Mostly one order again and again, now and then another.
    const size_t count = 3 + random() % 12;
    const unsigned spread = text % 5 == 0 ? static_cast<unsigned>(tags.size()) : 12;
    for (size_t k = 0; k < count; ++k) markup += tags[random() % spread] + u"字";
    // A new reader over the table as it stood: the names a text adds change the ids of others.
    CStringTable before = table;
    reader.Read(&again, markup, PunctuationMode::kKeep, false);
    CTaggedTextReader first(&before, false);
    first.SetSkippedTags({u"pb"});
    first.Read(&fresh, markup, PunctuationMode::kKeep, false);
    ASSERT_EQ(again.tagMarks, fresh.tagMarks) << text;
    ASSERT_EQ(table.ToImage(), before.ToImage()) << text;
  }
}

TEST(TaggedTextReaderTest, CharactersByKind) {
  const struct {
    const char* what;
    std::u16string text;
    PunctuationMode mode;
    std::vector<int32_t> codes;
    std::vector<Pair> pairs;
    std::vector<int32_t> supplementary;
  } cases[] = {
      {"punctuation kept", u"a，b", PunctuationMode::kKeep, {u'a', u'，', u'b'}, {}, {}},
      {"punctuation as any", u"a，b", PunctuationMode::kAny, {u'a', 0, u'b'}, {{2, 2}}, {}},
      {"punctuation dropped", u"a，b", PunctuationMode::kDrop, {u'a', u'b'}, {{1, 2}}, {}},
      {"a supplementary character", u"A\U00020000B", PunctuationMode::kKeep, {u'A', 0x20000, u'B'}, {{2, 3}}, {1}},
      {"line ends and a tab",
       u"A\r\nB\rC\nD\tE",
       PunctuationMode::kDrop,
       CodesOf(u"ABCDE"),
       {{1, 3}, {2, 5}, {3, 7}, {4, 9}},
       {}},
      {"lone surrogates",
       u"\xDC00"
       u"a\xD800",
       PunctuationMode::kKeep,
       {0xDC00, u'a', 0xD800},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CStringTable table;
    CTaggedTextReader reader(&table, false);
    CIndexableText text;
    reader.Read(&text, c.text, c.mode, true);
    EXPECT_EQ(text.codes, c.codes);
    EXPECT_EQ(text.positionMap.GetPairs(), c.pairs);
    EXPECT_EQ(text.supplementaryOffsets, c.supplementary);
    EXPECT_EQ(text.textRuns, (CHitList{{0, 0, static_cast<int32_t>(c.text.size())}}));
  }
}

// Runs of CJK text are taken eight units at a time: a unit that ends a run (a tab, a tag, a
// surrogate pair, the first and last surrogate) and units just inside the bounds the blocks
// test ("=", U+D7FF, U+E000), at every offset of every length around the blocks.
TEST(TaggedTextReaderTest, RunsEndAtTheirFirstUnitThatIsNotPlainWhereverItLies) {
  CStringTable table;
  CTaggedTextReader reader(&table, false);
  CIndexableText text;
  const struct {
    std::u16string unit;
    std::vector<int32_t> codes;  // what the unit gives
    bool supplementary;
  } cases[] = {
      {u"\t", {}, false},           {u"<b>", {}, false},          {u"\U00020000", {0x20000}, true},
      {u"\xD800", {0xD800}, false}, {u"\xDFFF", {0xDFFF}, false}, {u"=", {u'='}, false},
      {u"\xD7FF", {0xD7FF}, false}, {u"\xE000", {0xE000}, false},
  };
  for (const auto& c : cases) {
    for (size_t length = 1; length <= 20; ++length) {
      for (size_t at = 0; at < length; ++at) {
        const std::u16string before(at, u'\u5B78');
        const std::u16string after(length - at - 1, u'\u5B78');
        reader.Read(&text, before + c.unit + after, PunctuationMode::kKeep, false);
        std::vector<int32_t> codes = CodesOf(before);
        codes.insert(codes.end(), c.codes.begin(), c.codes.end());
        codes.insert(codes.end(), after.begin(), after.end());
        EXPECT_EQ(text.codes, codes) << length << " " << at;
        EXPECT_EQ(text.supplementaryOffsets,
                  c.supplementary ? std::vector<int32_t>{static_cast<int32_t>(at)} : std::vector<int32_t>{});
      }
    }
  }
}

TEST(TaggedTextReaderTest, ALessThanWithNoGreaterThanSkipsTwoUnitsWithinTheText) {
  const struct {
    std::u16string text;
    std::vector<int32_t> codes;
    CHitList runs;
    std::vector<Pair> pairs;
  } cases[] = {
      {u"A<", {u'A'}, {{0, 0, 1}}, {{1, 2}}},
      {u"A<BC", {u'A', u'C'}, {{0, 0, 1}, {0, 3, 1}}, {{1, 3}}},
      {u"<\U00020000x", {u'x'}, {{0, 3, 1}}, {{0, 3}}},
      {u"<>A", {u'A'}, {{0, 2, 1}}, {{0, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    CStringTable table;
    CTaggedTextReader reader(&table, false);
    CIndexableText text;
    reader.Read(&text, c.text, PunctuationMode::kKeep, true);
    EXPECT_EQ(text.codes, c.codes);
    EXPECT_TRUE(text.tagMarks.empty());
    EXPECT_TRUE(text.supplementaryOffsets.empty());
    EXPECT_EQ(text.textRuns, c.runs);
    EXPECT_EQ(text.positionMap.GetPairs(), c.pairs);
    EXPECT_EQ(table.GetCount(), 0);
  }
}

TEST(TaggedTextReaderTest, LessThansWithNoGreaterThanAfterThemAreReadInOnePass) {
  // Searching for a ">" afresh at every "<" would scan this text about 10^10 times over.
  const std::u16string text = u"A>" + std::u16string(400000, u'<') + u"B";
  CStringTable table;
  CTaggedTextReader reader(&table, false);
  CIndexableText out;
  reader.Read(&out, text, PunctuationMode::kKeep, false);
  EXPECT_EQ(out.codes, CodesOf(u"A>B"));
  EXPECT_TRUE(out.tagMarks.empty());
  std::vector<CPageBreak> breaks;
  int32_t counter = 0;
  reader.ListPageBreaks(&breaks, text, &counter);
  EXPECT_TRUE(breaks.empty());
}

TEST(TaggedTextReaderTest, TheSkipListComparesTheWholeNameWithItsAttributes) {
  CStringTable table;
  CTaggedTextReader reader(&table, false);
  EXPECT_TRUE(reader.SetSkippedTags({u"dec", u"pb"}));
  EXPECT_TRUE(reader.IsSkippedTag(u"/dec"));
  EXPECT_FALSE(reader.IsSkippedTag(u"Dec"));
  CIndexableText text;
  reader.Read(&text, u"<dec>a</dec><dec x='1'>b</dec><pb/><pb no='3'/>c", PunctuationMode::kKeep, false);
  EXPECT_EQ(text.codes, CodesOf(u"abc"));
  // Only the element with an attribute is marked; its mark is made under the bare name.
  EXPECT_EQ(table.Lookup(u"dec"), 1);
  EXPECT_EQ(table.Lookup(u"pb"), 3);
  EXPECT_EQ(text.tagMarks, (std::vector<CTagMark>{{1, -1}, {2, -3}}));

  EXPECT_FALSE(reader.SetSkippedTags({}));
  reader.Read(&text, u"<dec>a</dec>", PunctuationMode::kKeep, false);
  EXPECT_EQ(text.tagMarks, (std::vector<CTagMark>{{0, -1}, {1, -2}}));
  // The skip flag of the constructor with an empty list skips nothing.
  CTaggedTextReader skipping(&table, true);
  skipping.Read(&text, u"<dec>a</dec>", PunctuationMode::kKeep, false);
  EXPECT_EQ(text.tagMarks.size(), 2u);
}

TEST(TaggedTextReaderTest, MarkNamesAreCutAtTheirFirstBlank) {
  CStringTable table;
  CTaggedTextReader reader(&table, false);
  CIndexableText text;
  reader.Read(&text, u"<p class='x'>a</p>< q>b<校勘记 n='1'>c</校勘记>", PunctuationMode::kKeep, false);
  EXPECT_EQ(table.Lookup(u"p"), 1);
  EXPECT_EQ(table.Lookup(u" q"), 3);
  EXPECT_EQ(table.Lookup(u"注文"), 5);
  EXPECT_EQ(table.Lookup(u"校勘记"), -1);
  EXPECT_EQ(text.tagMarks, (std::vector<CTagMark>{{0, -1}, {1, -2}, {1, -3}, {2, -5}, {3, -6}}));
}

TEST(TaggedTextReaderTest, TagNameKeepsAttributesAndDropsTheClosingSlash) {
  const struct {
    std::u16string text;
    CString name;
  } cases[] = {
      {u"<p a='1'>x", u"p a='1'"},
      {u"</p>", u"/p"},
      {u"<br/>", u"br"},
      {u"<pb no=\"12\"/>", u"pb no=\"12\""},
      {u"</>", u""},
      {u"p>", u""},
      {u"<p", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(CTaggedTextReader::TagName(c.text), c.name);
}

TEST(TaggedTextReaderTest, PageBreaksCarryTheirNumberOffsetAndSequence) {
  const std::u16string text =
      u"<pb no=\"12\"/>a<pb/>b<pb\nno=\"4\"/><pb n='x'\tno='7'/><pb n=\"3\"/><pbx no=\"9\"/><p>c</p>";
  CStringTable table;
  CTaggedTextReader reader(&table, false);
  std::vector<CPageBreak> breaks;
  int32_t counter = 5;
  reader.ListPageBreaks(&breaks, text, &counter);
  // Only names that begin with "pb " count; after it, a tab separates attributes like a blank.
  const struct {
    CString number;
    size_t offset;
  } expected[] = {{u"12", 0}, {u"7", text.find(u"<pb n='x'")}, {u"", text.find(u"<pb n=\"3\"")}};
  ASSERT_EQ(breaks.size(), std::size(expected));
  for (size_t k = 0; k < breaks.size(); ++k) {
    EXPECT_EQ(breaks[k].pageNumber, expected[k].number);
    EXPECT_EQ(breaks[k].sourceOffset, static_cast<int32_t>(expected[k].offset));
    EXPECT_EQ(breaks[k].sequence, static_cast<int32_t>(5 + k));
    EXPECT_TRUE(breaks[k].reserved1.IsEmpty() && breaks[k].reserved2.IsEmpty());
  }
  EXPECT_EQ(counter, 8);
  EXPECT_EQ(table.GetCount(), 0);
}

}  // namespace
