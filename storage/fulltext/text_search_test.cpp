// Searching inside one text and marking its hits, checked against hand-made texts and against
// the same queries over an index of the whole text.
#include "storage/fulltext/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/code_points.h"
#include "platform/utf.h"
#include "platform/xml_document.h"
#include "storage/fulltext/hit_marking.h"
#include "storage/fulltext/memory_term_source_for_tests.h"
#include "storage/fulltext/query_parser.h"
#include "storage/fulltext/text_index.h"

namespace {

using orvi::Utf16ToUtf8;

constexpr std::u16string_view kVersionedText =
    u"<p>C<orvi.versions><version.lem>CD</version.lem><v1>CE</v1></orvi.versions>x"
    u"<orvi.versions><version.lem>CF</version.lem><v2>CG</v2></orvi.versions></p>";

CHitList Search(std::u16string_view query, std::u16string_view text) {
  CHitCounter counter;
  return SearchInText(query, text, PunctuationMode::kKeep, &counter);
}

// The query's hits over an index of the text that holds every character and every tag mark, as
// an index of the whole text would find them, mapped back to the text; and whether that index
// finds the text at the document level.
struct WholeIndexAnswer {
  bool found = false;
  CHitList hits;
};

WholeIndexAnswer SearchWholeIndex(std::u16string_view query, std::u16string_view text) {
  CTextIndex index;
  const CIndexableText converted = index.Analyse(text, PunctuationMode::kKeep, true);
  std::vector<int32_t> everyMark;
  for (const CTagMark& mark : converted.tagMarks) everyMark.push_back(mark.code);
  const CString everyCharacter = CodePointsToText(converted.codes);
  index.BuildWithMarks(everyCharacter.view(), converted.codes, converted.tagMarks, everyMark);
  WholeIndexAnswer answer;
  {
    const auto root = ParseQuery(query, &index, PunctuationMode::kKeep);
    if (!root) return answer;
    answer.found = root->NextDocument(-1) == 0;
  }
  const auto root = ParseQuery(query, &index, PunctuationMode::kKeep);
  CHitCounter counter;
  answer.hits = converted.positionMap.MapHits(root->Evaluate(-1, -1, &counter));
  ExtendHitsEndingOnSupplementary(&answer.hits, converted.supplementaryOffsets);
  return answer;
}

TEST(SearchInTextTest, AHitAcrossTagsComesAsOnePiecePerStretchOfText) {
  const struct {
    const char16_t* query;
    const char16_t* text;
    CHitList hits;
  } cases[] = {
      {u"ABC", u"A<b>B</b>C", {{0, 0, 1}, {0, 4, 1}, {0, 9, 1}}},
      {u"B", u"A<b>B</b>CB", {{0, 4, 1}, {1, 10, 1}}},
      {u"AB", u"A\r\nB", {{0, 0, 1}, {0, 3, 1}}},
      {u"Q", u"A<b>B</b>C", {}},
      {u"(A", u"A<b>B</b>C", {}},
      {u"", u"A", {}},
      {u"A", u"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Search(c.query, c.text), c.hits) << Utf16ToUtf8(c.query) << " in " << Utf16ToUtf8(c.text);
  }
}

TEST(SearchInTextTest, TheFirstAndLastCharactersMatchAndNothingPastTheEnd) {
  // The text's one document begins before its first character, at -1, so position 0 matches.
  CTextIndex index;
  const std::vector<int32_t> codes = {u'A', u'x', u'A'};
  index.Build(u"A", codes);
  ASSERT_EQ(index.GetDocumentStart(0), -1);
  {
    const auto root = ParseQuery(u"A", &index, PunctuationMode::kKeep);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->NextDocumentCount(-1), (CDocumentCount{0, 2}));
  }
  const struct {
    const char16_t* query;
    CHitList hits;
  } cases[] = {{u"A", {{0, 0, 1}, {1, 2, 1}}}, {u"A%", {{0, 0, 2}}}, {u"%A", {{0, 1, 2}}}, {u"A%%", {{0, 0, 3}}}};
  for (const auto& c : cases) {
    const auto root = ParseQuery(c.query, &index, PunctuationMode::kKeep);
    ASSERT_TRUE(root);
    CHitCounter counter;
    EXPECT_EQ(root->Evaluate(-1, -1, &counter), c.hits) << Utf16ToUtf8(c.query);
  }
  // Through the search: a text ending in A gives "A%" no hit past its end.
  EXPECT_EQ(Search(u"A%", u"<p>xA</p>"), CHitList{});
  EXPECT_EQ(Search(u"A%", u"<p>Ax</p>"), (CHitList{{0, 3, 2}}));
  EXPECT_EQ(Search(u"A", u"A"), (CHitList{{0, 0, 1}}));
}

TEST(SearchInTextTest, AHitEndingOnACharacterOfTwoUnitsCoversBoth) {
  EXPECT_EQ(Search(u"\U00020000", u"A\U00020000B"), (CHitList{{0, 1, 2}}));
  EXPECT_EQ(Search(u"A\U00020000", u"A\U00020000B"), (CHitList{{0, 0, 3}}));
  EXPECT_EQ(Search(u"\U00020000B", u"<p>\U00020000</p>B\U00020000"), (CHitList{{0, 3, 2}, {0, 9, 1}}));
  EXPECT_EQ(HighlightQueryInText(u"\U00020000B", u"<p>\U00020000</p>B", false, PunctuationMode::kKeep).str(),
            u"<p><orvi.emphersize>\U00020000</orvi.emphersize></p><orvi.emphersize>B</orvi.emphersize>");
}

TEST(SearchInTextTest, HitIdsStartAtZeroForEachSearchUnlessContinued) {
  CHitCounter counter;
  const std::u16string text = u"AxA<p>A</p>";
  const CHitList expected = {{0, 0, 1}, {1, 2, 1}, {2, 6, 1}};
  EXPECT_EQ(SearchInText(u"A", text, PunctuationMode::kKeep, &counter), expected);
  EXPECT_EQ(SearchInText(u"A", text, PunctuationMode::kKeep, &counter), expected);
  EXPECT_EQ(SearchInText(u"x", text, PunctuationMode::kKeep, &counter, HitNumbering::kContinue), (CHitList{{3, 1, 1}}));

  // A text converted earlier, with its stored term table, numbers its hits the same way.
  CTextIndex reader;
  const CIndexableText converted = reader.Analyse(text, PunctuationMode::kKeep, true);
  const std::vector<uint8_t> table = reader.GetStringTable().ToImage();
  CHitList hits;
  ASSERT_TRUE(SearchInTextWithTermTable(&hits, u"A≮field=p≯", converted, table.data(), table.size(),
                                        PunctuationMode::kKeep, &counter));
  EXPECT_EQ(hits, (CHitList{{0, 6, 1}}));
  ASSERT_TRUE(SearchInTextWithTermTable(&hits, u"A", converted, table.data(), table.size(), PunctuationMode::kKeep,
                                        &counter, HitNumbering::kContinue));
  EXPECT_EQ(hits, (CHitList{{1, 0, 1}, {2, 2, 1}, {3, 6, 1}}));

  // A damaged table finds nothing and says so.
  std::vector<uint8_t> damaged = table;
  damaged[0] ^= 1;
  EXPECT_FALSE(SearchInTextWithTermTable(&hits, u"A", converted, damaged.data(), damaged.size(), PunctuationMode::kKeep,
                                         &counter));
  EXPECT_EQ(hits, CHitList{});
  EXPECT_FALSE(SearchInTextWithTermTable(&hits, u"A", converted, nullptr, 0, PunctuationMode::kKeep, &counter));
}

TEST(SearchInTextTest, PunctuationFollowsTheMode) {
  CHitCounter counter;
  EXPECT_EQ(SearchInText(u"A，B", u"A，B", PunctuationMode::kKeep, &counter), (CHitList{{0, 0, 3}}));
  EXPECT_EQ(SearchInText(u"AB", u"A，B", PunctuationMode::kKeep, &counter), CHitList{});
  EXPECT_EQ(SearchInText(u"AB", u"A，B", PunctuationMode::kDrop, &counter), (CHitList{{0, 0, 1}, {0, 2, 1}}));
  // Read as any character, punctuation still records where the source stops matching the codes.
  EXPECT_EQ(SearchInText(u"A。B", u"A，B", PunctuationMode::kAny, &counter), (CHitList{{0, 0, 2}, {0, 2, 1}}));
}

// The search reads only the query's characters and the marks its options need; an index of the
// whole text must agree with it, document and hits alike.
TEST(SearchInTextTest, RestrictionsMarkWhatAnIndexOfTheWholeTextFinds) {
  const struct {
    const char16_t* query;
    std::u16string_view text;
    CHitList hits;
  } cases[] = {
      // The span from the first A crosses two elements; the one from the second does not.
      {u"A%3B≮field=p≯", u"<p>xA</p><p>AyB</p>", {{0, 12, 3}}},
      // Each part is in a p element, the whole span in none: neither found nor marked.
      {u"A%3B≮field=p≯", u"<p>A</p><p>B</p>", {}},
      {u"A%3B≮field=q≯", u"<p>AxB</p>", {}},
      {u"AB≮field=p≯", u"AB<p>xAB</p><q>AB</q>", {{0, 6, 2}}},
      {u"AB≮field=p,2≯", u"<p>AB</p><p>xAB</p>", {{0, 3, 2}}},
      {u"AB≮field=p,3≯", u"<p>ABx</p><p>xAB</p>", {{0, 14, 2}}},
      // v1's reading in the first block; the second block has none, so its base reading stands.
      {u"C≮version=v1≯", kVersionedText, {{0, 3, 1}, {1, 52, 1}, {2, 104, 1}}},
      {u"C≮version=v2≯", kVersionedText, {{0, 3, 1}, {1, 32, 1}, {2, 124, 1}}},
      {u"C≮version=version.lem≯", kVersionedText, {{0, 3, 1}, {1, 32, 1}, {2, 104, 1}}},
      {u"CG≮version=v1≯", kVersionedText, {}},
      {u"C≮version=v1≯", u"C<v1>C</v1>", {{0, 0, 1}, {1, 5, 1}}},
      {u"ABCDE≮fuzzy=1≯≮field=p≯", u"<p>ABXDE</p>AB<p>XDE</p><p>ABDCE</p>", {{0, 3, 5}, {1, 27, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.query) + " in " + Utf16ToUtf8(std::u16string(c.text)));
    const CHitList hits = Search(c.query, c.text);
    EXPECT_EQ(hits, c.hits);
    const WholeIndexAnswer whole = SearchWholeIndex(c.query, c.text);
    EXPECT_EQ(hits, whole.hits);
    EXPECT_EQ(!hits.empty(), whole.found);
  }
}

// The query over a term source of several documents: each document's hits, numbered from 0
// and placed as in the document alone, and the documents the query finds.
struct ManyDocumentsAnswer {
  std::vector<CHitList> hits;
  std::vector<int> found;
};

ManyDocumentsAnswer SearchManyDocuments(std::u16string_view query, const std::vector<std::u16string>& documents) {
  CMemoryTermSource source(documents, 5);
  ManyDocumentsAnswer answer;
  answer.hits.resize(documents.size());
  {
    const auto root = ParseQuery(query, &source, PunctuationMode::kKeep);
    if (!root) return answer;
    CHitCounter counter;
    for (const CHit& hit : root->Evaluate(-1, -1, &counter)) {
      const int document = source.FindDocument(0, hit.pos);
      EXPECT_LT(document, static_cast<int>(documents.size()));
      if (document >= static_cast<int>(documents.size())) continue;
      CHitList& list = answer.hits[document];
      list.push_back({static_cast<int32_t>(list.size()), hit.pos - source.Position(document, 0), hit.len});
    }
  }
  const auto root = ParseQuery(query, &source, PunctuationMode::kKeep);
  for (int d = root->NextDocument(-1); d <= source.GetLastDocument(); d = root->NextDocument(d)) {
    if (!answer.found.empty() && d <= answer.found.back()) break;
    answer.found.push_back(d);
  }
  return answer;
}

// Each document alone gives the hits the index of all of them gives it, and the documents found
// are those with hits.
void ExpectEachDocumentAloneAgrees(std::u16string_view query, const std::vector<std::u16string>& documents) {
  const ManyDocumentsAnswer many = SearchManyDocuments(query, documents);
  std::vector<int> withHits;
  for (size_t d = 0; d < documents.size(); ++d) {
    EXPECT_EQ(Search(query, documents[d]), many.hits[d]) << Utf16ToUtf8(documents[d]);
    if (!many.hits[d].empty()) withHits.push_back(static_cast<int>(d));
  }
  EXPECT_EQ(many.found, withHits);
}

// Fuzzy questions go back and forth over the nodes' positions; an answer must not depend on what
// the nodes were asked before, in this text or in the documents before it.
TEST(SearchInTextTest, FuzzyHitsDoNotDependOnTheDocumentsBefore) {
  const struct {
    const char16_t* query;
    std::vector<std::u16string> documents;
    size_t document;
    CHitList hits;
  } cases[] = {
      {u"ADD≮fuzzy=1≯", {u"CCBDAAACCC", u"BDCDD", u"CDACDCD", u"ACDA"}, 3, {{0, 0, 3}}},
      // ABCD itself, not the extra A before it.
      {u"ABCD≮fuzzy=1≯", {u"ABDBBBAD", u"BDBA", u"AABCD", u"CB"}, 2, {{0, 1, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.query));
    EXPECT_EQ(Search(c.query, c.documents[c.document]), c.hits);
    EXPECT_EQ(SearchManyDocuments(c.query, c.documents).hits[c.document], c.hits);
    ExpectEachDocumentAloneAgrees(c.query, c.documents);
  }
}

TEST(SearchInTextTest, HitsAgreeWithAnIndexOfManyDocuments) {
  // The same query over a term source of several documents and over each text alone: the text's
  // own numbering (its first character at 0, its end marker right after the last) must give the
  // same hits at both ends of a text as the gaps between documents do. Fuzzy queries also ask
  // their nodes for positions in any order.
  std::mt19937 random(912);
  auto text = [&](std::u16string_view alphabet, int length) {
    std::u16string t(std::uniform_int_distribution<int>(0, length)(random), u'A');
    for (char16_t& unit : t) unit = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    return t;
  };
  for (int round = 0; round < 1200; ++round) {
    std::vector<std::u16string> documents(std::uniform_int_distribution<int>(1, 4)(random));
    const bool fuzzy = round % 4 == 3;
    for (auto& document : documents) document = fuzzy ? text(u"ABCD", 10) : text(u"ABC", 8);
    std::u16string query = text(u"AB%", 3) + u"A";
    if (round % 4 == 0) {
      query = text(u"BC%", 2) + u"B*" + std::u16string(1, u"0123"[round / 4 % 4]) + text(u"%", 1) + u"C";
    }
    if (fuzzy) {
      query = u"A" + text(u"ABCD", 5) + text(u"%", 1) + u"D≮fuzzy=" + std::u16string(1, u"123"[round % 3]) + u"≯";
    }
    SCOPED_TRACE(Utf16ToUtf8(query));
    ExpectEachDocumentAloneAgrees(query, documents);
  }
}

TEST(HighlightQueryInTextTest, MarksEachStretchAndJoinsAcrossBlanksOnly) {
  const struct {
    const char16_t* query;
    const char16_t* text;
    bool join;
    const char16_t* marked;
  } cases[] = {
      {u"ABC", u"A<b>B</b>C", false,
       u"<orvi.emphersize>A</orvi.emphersize><b><orvi.emphersize>B</orvi.emphersize></b>"
       u"<orvi.emphersize>C</orvi.emphersize>"},
      {u"Q", u"A<b>B</b>C", true, u"A<b>B</b>C"},
      {u"(A", u"A<b>B</b>C", true, u"A<b>B</b>C"},
      {u"AB", u"AB AB\u3000ABxAB", true,
       u"<orvi.emphersize>AB AB\u3000AB</orvi.emphersize>x<orvi.emphersize>AB</orvi.emphersize>"},
      {u"AB", u"AB AB", false, u"<orvi.emphersize>AB</orvi.emphersize> <orvi.emphersize>AB</orvi.emphersize>"},
      {u"A|B", u"<p>A</p> B", true,
       u"<p><orvi.emphersize>A</orvi.emphersize></p> <orvi.emphersize>B</orvi.emphersize>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HighlightQueryInText(c.query, c.text, c.join, PunctuationMode::kKeep).str(), c.marked)
        << Utf16ToUtf8(c.query) << " in " << Utf16ToUtf8(c.text);
  }
}

TEST(WrapHitsWithIdsTest, MarkingTheHitsOfAChapterKeepsItWellFormed) {
  const std::u16string chapter =
      u"<chapter><p>甲乙<b>丙</b>甲乙\U00020000</p><p>甲<pb no='2'/>乙丙，甲乙</p><p>乙\U00020000甲</p></chapter>";
  for (const char16_t* query : {u"甲乙", u"乙丙", u"乙\U00020000", u"甲乙|乙丙", u"甲%", u"%甲", u"乙丙甲≮fuzzy=1≯"}) {
    const CHitList hits = Search(query, chapter);
    EXPECT_FALSE(hits.empty()) << Utf16ToUtf8(query);
    const CString marked = WrapHitsWithIds(chapter, hits);
    const CXmlDocumentPtr document = CXmlDocument::ParseText(marked);
    ASSERT_NE(document, nullptr) << Utf16ToUtf8(marked.str());
    EXPECT_EQ(document->GetDocumentElement().GetText().str(), u"甲乙丙甲乙\U00020000甲乙丙，甲乙乙\U00020000甲")
        << Utf16ToUtf8(marked.str());
  }
}

}  // namespace
