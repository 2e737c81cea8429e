// Exact segments and distances at the position level, against hand-made fixtures and a naive
// scan of random documents.
#include "storage/fulltext/segment_expr.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "storage/fulltext/memory_term_source_for_tests.h"
#include "storage/fulltext/query_parser.h"
#include "storage/fulltext/string_expr.h"

namespace {

using Documents = std::vector<std::u16string>;

// A hit as (document, index of its first character, length).
struct Span {
  int document;
  int index;
  int length;
  bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Span& s) {
  return out << "(" << s.document << "," << s.index << "," << s.length << ")";
}

// The hits of the query over plain documents (no tags), as spans.
std::vector<Span> SpansOf(std::u16string_view query, const Documents& documents) {
  CMemoryTermSource source(documents, 3);
  const auto root = ParseQuery(query, &source, PunctuationMode::kKeep);
  EXPECT_TRUE(root) << CString(query);
  std::vector<Span> spans;
  if (!root) return spans;
  CHitCounter counter;
  for (const CHit& hit : root->Evaluate(-1, -1, &counter)) {
    const int document = source.FindDocument(0, hit.pos);
    spans.push_back({document, hit.pos - source.Position(document, 0), hit.len});
  }
  return spans;
}

TEST(SegmentMatchTest, AnyCharactersStayInsideOneDocument) {
  const Documents documents = {u"xA", u"Ax", u"A", u"xxA", u"Bx", u"A"};
  EXPECT_EQ(SpansOf(u"A%", documents), (std::vector<Span>{{1, 0, 2}}));
  EXPECT_EQ(SpansOf(u"%A", documents), (std::vector<Span>{{0, 0, 2}, {3, 1, 2}}));
  EXPECT_EQ(SpansOf(u"A%%B", documents), std::vector<Span>{});
  EXPECT_EQ(SpansOf(u"A%%%%B", documents), std::vector<Span>{});
  EXPECT_EQ(SpansOf(u"%%", documents), std::vector<Span>{});
  EXPECT_EQ(SpansOf(u"%", documents), std::vector<Span>{});
  EXPECT_EQ(SpansOf(u"x%A", documents), (std::vector<Span>{{3, 0, 3}}));
  EXPECT_EQ(SpansOf(u"A%33*5C", documents), std::vector<Span>{});
}

TEST(SegmentMatchTest, RepeatedCharactersShareOnePositionSource) {
  EXPECT_EQ(SpansOf(u"ABA", {u"ABABA", u"AABAA"}), (std::vector<Span>{{0, 0, 3}, {1, 1, 3}}));
  EXPECT_EQ(SpansOf(u"AA", {u"AAAAA"}), (std::vector<Span>{{0, 0, 2}, {0, 2, 2}}));
  // A long run of one character links thousands of nodes; nothing may recurse along them.
  const std::u16string run(5000, u'A');
  EXPECT_EQ(SpansOf(run, {u"x" + run + u"A", run}), (std::vector<Span>{{0, 1, 5000}, {1, 0, 5000}}));
}

TEST(DistanceMatchTest, UpToNCharactersBetweenTheParts) {
  EXPECT_EQ(SpansOf(u"A%3B", {u"AB", u"AxB", u"AxxxB", u"AxxxxB", u"BA", u"A", u"B"}),
            (std::vector<Span>{{0, 0, 2}, {1, 0, 3}, {2, 0, 5}}));
  // The right part begins after the left part ends.
  EXPECT_EQ(SpansOf(u"AB%3B", {u"AB", u"ABB"}), (std::vector<Span>{{1, 0, 3}}));
  // A later left part pairs when the first is too far away.
  EXPECT_EQ(SpansOf(u"A%1B", {u"AxxAxB"}), (std::vector<Span>{{0, 3, 3}}));
  EXPECT_EQ(SpansOf(u"A%3B*5C", {u"AxBxxxxxC", u"AxBxxxxxxC"}), (std::vector<Span>{{0, 0, 9}}));
}

// The naive reading of the language: occurrences of a pattern (% any character) lying wholly
// in one document, taken from the left without overlapping; a distance takes each left
// occurrence in turn and pairs it with the nearest right occurrence after it in the document.
struct Occurrence {
  int index;
  int end;  // last character's index
};

bool OccursAt(const std::u16string& text, const std::u16string& pattern, size_t i) {
  if (i + pattern.size() > text.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k) {
    if (pattern[k] != u'%' && pattern[k] != text[i + k]) return false;
  }
  return true;
}

std::vector<Span> NaiveSegment(const Documents& documents, const std::u16string& pattern) {
  std::vector<Span> spans;
  if (pattern.find_first_not_of(u'%') == std::u16string::npos) return spans;
  for (size_t d = 0; d < documents.size(); ++d) {
    for (size_t i = 0; i < documents[d].size();) {
      if (!OccursAt(documents[d], pattern, i)) {
        ++i;
        continue;
      }
      spans.push_back({static_cast<int>(d), static_cast<int>(i), static_cast<int>(pattern.size())});
      i += pattern.size();
    }
  }
  return spans;
}

std::vector<Span> NaiveDistance(const Documents& documents, const std::u16string& left, const std::u16string& right,
                                int distance) {
  std::vector<Span> spans;
  for (size_t d = 0; d < documents.size(); ++d) {
    const std::u16string& text = documents[d];
    int after = -1;  // matches start after this index
    for (size_t s = static_cast<size_t>(after + 1); s < text.size(); ++s) {
      if (static_cast<int>(s) <= after || !OccursAt(text, left, s)) continue;
      const size_t leftEnd = s + left.size() - 1;
      size_t r = leftEnd + 1;
      while (r < text.size() && !OccursAt(text, right, r)) ++r;
      if (r >= text.size() || static_cast<int>(r - leftEnd - 1) > distance) continue;
      const size_t end = r + right.size() - 1;
      spans.push_back({static_cast<int>(d), static_cast<int>(s), static_cast<int>(end - s + 1)});
      after = static_cast<int>(end);
      s = end;
    }
  }
  return spans;
}

std::u16string RandomText(std::mt19937* random, std::u16string_view alphabet, int maxLength) {
  std::u16string text(std::uniform_int_distribution<int>(0, maxLength)(*random), u'A');
  for (char16_t& unit : text) unit = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(*random)];
  return text;
}

TEST(SegmentMatchTest, AgreesWithANaiveScanOnRandomDocuments) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 400; ++round) {
    Documents documents(std::uniform_int_distribution<int>(1, 5)(random));
    for (auto& document : documents) document = RandomText(&random, u"ABC", 10);
    std::u16string pattern = RandomText(&random, u"AB%", 4);
    if (pattern.empty()) pattern = u"A";
    EXPECT_EQ(SpansOf(pattern, documents), NaiveSegment(documents, pattern)) << "pattern " << CString(pattern);
  }
}

TEST(DistanceMatchTest, AgreesWithANaiveScanOnRandomDocuments) {
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    Documents documents(std::uniform_int_distribution<int>(1, 4)(random));
    for (auto& document : documents) document = RandomText(&random, u"ABC", 12);
    std::u16string left = RandomText(&random, u"AB", 2);
    std::u16string right = RandomText(&random, u"BC%", 2);
    if (left.empty()) left = u"A";
    // A right part of only any-characters never matches; the naive scan does not know that.
    if (right.find_first_not_of(u'%') == std::u16string::npos) right += u"C";
    const int distance = std::uniform_int_distribution<int>(0, 4)(random);
    const std::u16string query = left + u"*" + std::u16string(1, u'0' + distance) + right;
    EXPECT_EQ(SpansOf(query, documents), NaiveDistance(documents, left, right, std::max(distance, 1)))
        << "query " << CString(query);
  }
}

// The documents the query finds, each asked for right after the one before it.
std::vector<int> DocumentsOf(std::u16string_view query, const Documents& documents) {
  CMemoryTermSource source(documents, 3);
  std::vector<int> found;
  if (const auto root = ParseQuery(query, &source, PunctuationMode::kKeep)) {
    for (int d = 0; d <= source.GetLastDocument(); ++d) {
      if (root->NextDocument(d - 1) == d) found.push_back(d);
    }
  }
  return found;
}

TEST(FuzzySegmentTest, OneErrorOfEachKindOnABCDE) {
  const struct {
    const char16_t* text;
    std::vector<Span> spans;
  } cases[] = {
      {u"QQABCDEQQ", {{0, 2, 5}}},
      {u"QQABXDEQQ", {{0, 2, 5}}},   // replaced
      {u"QQABDEQQ", {{0, 2, 4}}},    // missing
      {u"QQABCXDEQQ", {{0, 2, 6}}},  // extra
      {u"QQABDCEQQ", {{0, 2, 5}}},   // swapped
      {u"QQABXYDEQQ", {}},           // two errors
      {u"ABCDE QABXDE", {{0, 0, 5}, {0, 7, 5}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpansOf(u"ABCDE≮fuzzy=1≯", {c.text}), c.spans) << CString(c.text);
  }
  // Without the option only the exact stretch matches; a short pattern stays exact.
  EXPECT_EQ(SpansOf(u"ABCDE", {u"QQABXDEQQ", u"ABCDE"}), (std::vector<Span>{{1, 0, 5}}));
  EXPECT_EQ(SpansOf(u"ABC≮fuzzy=1≯", {u"QQCQQ", u"AB"}), (std::vector<Span>{{1, 0, 2}}));
  EXPECT_EQ(SpansOf(u"AB≮fuzzy=1≯", {u"AXB", u"BA"}), std::vector<Span>{});
  // Any-characters alone match nothing, with errors or without.
  EXPECT_EQ(SpansOf(u"%%%≮fuzzy=1≯", {u"ABC"}), std::vector<Span>{});
}

// A stretch one error away (a character missing) among near misses of the other characters.
TEST(FuzzySegmentTest, FindsEveryDocumentWithAStretchWithinTheErrors) {
  const struct {
    const char16_t* query;
    const char16_t* text;
    Span span;
  } cases[] = {
      {u"ABCD≮fuzzy=1≯", u"DBDBCCCACBABDB", {1, 10, 3}},
      {u"CDAB≮fuzzy=1≯", u"BXDCDBDAAXXX", {1, 3, 3}},
      {u"CADC≮fuzzy=1≯", u"ADAXXACACXBA", {1, 6, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CString(c.query));
    EXPECT_EQ(DocumentsOf(c.query, {u"QQQ", c.text}), std::vector<int>{1});
    EXPECT_EQ(SpansOf(c.query, {u"QQQ", c.text}), std::vector<Span>{c.span});
  }
}

TEST(FuzzySegmentTest, AMatchNeverSpansTwoDocuments) {
  // Across documents the any-characters would stand on the two empty positions between them.
  const std::u16string query = u"AB%%CD≮fuzzy=1≯";
  EXPECT_EQ(SpansOf(query, {u"xAB", u"CDx"}), std::vector<Span>{});
  EXPECT_EQ(DocumentsOf(query, {u"xAB", u"CDx"}), std::vector<int>{});
  EXPECT_EQ(SpansOf(query, {u"xAB", u"CDx", u"ABxyCD"}), (std::vector<Span>{{2, 0, 6}}));
  EXPECT_EQ(DocumentsOf(query, {u"xAB", u"CDx", u"ABxyCD"}), std::vector<int>{2});
}

TEST(FuzzySegmentTest, TheFieldScopeAppliesToFuzzyMatchesInDocumentsAndHits) {
  const Documents documents = {u"<p>ABXDE</p>", u"AB<p>XDE</p>", u"Q<p>ABDCE</p>", u"<p>AB</p><p>CDE</p>"};
  const std::u16string query = u"ABCDE≮fuzzy=1≯≮field=p≯";
  EXPECT_EQ(SpansOf(query, documents), (std::vector<Span>{{0, 0, 5}, {2, 1, 5}}));
  EXPECT_EQ(DocumentsOf(query, documents), (std::vector<int>{0, 2}));
  EXPECT_EQ(DocumentsOf(u"ABCDE≮fuzzy=1≯", documents), (std::vector<int>{0, 1, 2, 3}));
}

TEST(SegmentBindTest, TheFuzzyLimitIsClampedToTheSegmentsLength) {
  struct FuzzyCase {
    std::u16string query;
    int32_t limit;
  };
  CMemoryTermSource source({u"ABCDE"});
  for (const FuzzyCase& c : std::vector<FuzzyCase>{{u"ABCDE≮fuzzy=1≯", 1},
                                                   {u"ABCDE≮fuzzy=9≯", 2},
                                                   {u"ABCDEF≮fuzzy=9≯", 2},
                                                   {u"AB≮fuzzy=1≯", 0},
                                                   {u"A≮fuzzy=3≯", 0},
                                                   {u"ABC≮fuzzy=-2≯", 0},
                                                   {std::u16string(kMaxFuzzyNodes + 1, u'A') + u"≮fuzzy=3≯", 0},
                                                   {u"ABC", 0}}) {
    const auto root = ParseQuery(c.query, &source, PunctuationMode::kKeep);
    ASSERT_TRUE(root);
    EXPECT_EQ(dynamic_cast<const CStringExpr&>(*root).Child().FuzzyLimit(), c.limit) << CString(c.query);
  }
}

}  // namespace
