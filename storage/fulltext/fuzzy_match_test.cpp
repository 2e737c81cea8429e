#include "storage/fulltext/fuzzy_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf.h"

namespace {

using orvi::Utf16ToUtf8;

// Documents of letters numbered as a term source numbers them: the first character at position 1,
// two empty positions between documents, the limit two past the last character. The pattern's
// nodes answer as the character nodes of a fuzzy segment do: '%' stands anywhere, a letter at the
// first of its positions after the one asked.
class ListSegment : public CFuzzySegment {
 public:
  ListSegment(const std::vector<std::u16string>& documents, std::u16string pattern, int k)
      : m_pattern(std::move(pattern)), m_k(ClampFuzzyLimit(k, static_cast<int>(m_pattern.size()))) {
    int32_t position = 1;
    for (const std::u16string& document : documents) {
      m_documents.push_back({position, position + static_cast<int32_t>(document.size()) - 1, document});
      for (char16_t letter : document) m_positions[letter].push_back(position++);
      position += 2;
    }
    m_limit = position;
  }

  int NodeCount() override { return static_cast<int>(m_pattern.size()); }
  int FuzzyLimit() override { return m_k; }
  int32_t PositionLimit() override { return m_limit; }

  int32_t NextPos(int node, int32_t after) override {
    const char16_t letter = m_pattern[node];
    if (letter == u'%') return after + 1;
    const std::vector<int32_t>& list = m_positions[letter];
    const auto found = std::upper_bound(list.begin(), list.end(), after);
    return found == list.end() ? m_limit + 1 : *found;
  }

  int DocumentOf(int /*hint*/, int32_t position) override {
    for (size_t d = 0; d < m_documents.size(); ++d) {
      if (position >= m_documents[d].first && position <= m_documents[d].last) return static_cast<int>(d);
    }
    return -1;
  }

  bool PassesScope(int32_t first, int32_t last) override {
    if (m_scope.empty()) return true;
    return std::any_of(m_scope.begin(), m_scope.end(),
                       [&](const auto& range) { return first >= range.first && last <= range.second; });
  }

  // Restricts matches to spans inside one of the ranges.
  void SetScope(std::vector<std::pair<int32_t, int32_t>> ranges) { m_scope = std::move(ranges); }
  int32_t PositionOf(int document, int offset) const { return m_documents[document].first + offset; }
  // The letters of the span, or nothing when it does not lie in one document.
  std::u16string Text(int32_t start, int32_t end) const {
    for (const Document& document : m_documents) {
      if (start >= document.first && end <= document.last && start <= end) {
        return document.letters.substr(start - document.first, end - start + 1);
      }
    }
    return {};
  }
  const std::u16string& Pattern() const { return m_pattern; }

 private:
  struct Document {
    int32_t first;
    int32_t last;
    std::u16string letters;
  };

  std::u16string m_pattern;
  int m_k;
  std::vector<Document> m_documents;
  std::map<char16_t, std::vector<int32_t>> m_positions;
  std::vector<std::pair<int32_t, int32_t>> m_scope;
  int32_t m_limit = 0;
};

// Edit distance with adjacent transposition (each character edited once); '%' in the pattern
// matches any letter.
int ErrorsBetween(const std::u16string& pattern, const std::u16string& text) {
  const size_t p = pattern.size();
  const size_t t = text.size();
  auto same = [&](size_t i, size_t j) { return pattern[i] == u'%' || pattern[i] == text[j]; };
  std::vector<std::vector<int>> d(p + 1, std::vector<int>(t + 1));
  for (size_t i = 0; i <= p; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= t; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= p; ++i) {
    for (size_t j = 1; j <= t; ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(i - 1, j - 1) ? 0 : 1)});
      if (i > 1 && j > 1 && same(i - 1, j - 2) && same(i - 2, j - 1)) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[p][t];
}

// Every match of a scan from the start, each sought after the previous one's start.
std::vector<CFuzzyMatch> Scan(ListSegment* segment, CFuzzyMatcher* matcher) {
  std::vector<CFuzzyMatch> matches;
  int32_t x = -1;
  for (;;) {
    const CFuzzyMatch match = matcher->NextMatch(segment, x);
    if (match.start > segment->PositionLimit()) {
      EXPECT_EQ(match.end, match.start);
      return matches;
    }
    EXPECT_GT(match.start, x);
    if (match.start <= x) return matches;
    matches.push_back(match);
    x = match.start;
  }
}

CFuzzyMatch First(ListSegment* segment) { return CFuzzyMatcher().NextMatch(segment, -1); }

TEST(FuzzyLimitTest, IsClampedToLessThanHalfThePatternAndZeroForLongPatterns) {
  const struct {
    int requested;
    int nodes;
    int limit;
  } cases[] = {
      {1, 1, 0}, {3, 2, 0}, {1, 3, 1}, {9, 5, 2}, {2, 6, 2}, {-1, 5, 0},
      {40, kMaxFuzzyNodes, (kMaxFuzzyNodes - 1) / 2}, {1, kMaxFuzzyNodes + 1, 0}, {50, 10000, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClampFuzzyLimit(c.requested, c.nodes), c.limit) << c.requested << " on " << c.nodes << " nodes";
  }
}

TEST(FuzzyMatchTest, OneErrorOfEachKindMatchesTheWholeStretch) {
  const struct {
    const char16_t* text;
    int offset;  // where the expected match starts and ends in the text
    int lastOffset;
  } cases[] = {
      {u"QQABCDEQQ", 2, 6},   // no error
      {u"QQABXDEQQ", 2, 6},   // C replaced
      {u"QQABDEQQ", 2, 5},    // C missing
      {u"QQABCXDEQQ", 2, 7},  // an extra character
      {u"QQABDCEQQ", 2, 6},   // C and D swapped
      {u"BCDEQQ", 0, 3},      // A missing at the start of the text
      {u"QQABCD", 2, 5},      // E missing at its end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    ListSegment segment({c.text}, u"ABCDE", 1);
    EXPECT_EQ(First(&segment), (CFuzzyMatch{segment.PositionOf(0, c.offset), segment.PositionOf(0, c.lastOffset)}));
  }
}

// Nodes of one character answer alike: both D of ADD stand at the first D after where they were
// asked, so the node before them is the replaced one.
TEST(FuzzyMatchTest, NodesOfOneCharacterOnOnePlaceLeaveTheFirstOfThemReplaced) {
  const struct {
    const char16_t* pattern;
    const char16_t* text;
    int offset;
    int lastOffset;
  } cases[] = {
      {u"ADD", u"ACDA", 0, 2},
      {u"ABCDD", u"QABCXDQ", 1, 5},
      {u"ABBA", u"QAXBAQ", 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.pattern) + " in " + Utf16ToUtf8(c.text));
    ListSegment segment({c.text}, c.pattern, 1);
    EXPECT_EQ(First(&segment), (CFuzzyMatch{segment.PositionOf(0, c.offset), segment.PositionOf(0, c.lastOffset)}));
  }
}

TEST(FuzzyMatchTest, MoreErrorsThanTheLimitFindNothing) {
  const struct {
    const char16_t* pattern;
    const char16_t* text;
    int k;
  } cases[] = {
      {u"ABC", u"QQCQQ", 1},        // two characters missing
      {u"ABCDE", u"ABXYDE", 1},     // two replaced
      {u"ABCDE", u"ABXDYE", 1},     // one replaced, one extra
      {u"ABCDEFG", u"AXCXEXG", 2},  // three replaced
  };
  for (const auto& c : cases) {
    ListSegment segment({c.text}, c.pattern, c.k);
    EXPECT_GT(First(&segment).start, segment.PositionLimit())
        << Utf16ToUtf8(c.pattern) << " in " << Utf16ToUtf8(c.text);
  }
}

// Nodes that stand in the gap between documents (any-character nodes) or past the text's end
// would join a match to the next document or carry it off the text.
TEST(FuzzyMatchTest, AMatchStaysInsideOneDocument) {
  {
    ListSegment segment({u"QABCD", u"QQ"}, u"ABCD%", 2);
    EXPECT_EQ(First(&segment), (CFuzzyMatch{segment.PositionOf(0, 1), segment.PositionOf(0, 4)}));
  }
  {
    ListSegment segment({u"QQ", u"XABCD"}, u"ABCD%", 2);
    EXPECT_EQ(First(&segment), (CFuzzyMatch{segment.PositionOf(1, 1), segment.PositionOf(1, 4)}));
  }
  for (const auto& documents : {std::vector<std::u16string>{u"QAB", u"CDQ"},
                                std::vector<std::u16string>{u"QQQAB", u"CD", u"EF"}}) {
    ListSegment segment(documents, u"AB%%CD", 2);
    CFuzzyMatcher matcher;
    for (const CFuzzyMatch& match : Scan(&segment, &matcher)) {
      EXPECT_FALSE(segment.Text(match.start, match.end).empty()) << match.start << ".." << match.end;
    }
  }
}

TEST(FuzzyMatchTest, AMatchOutsideTheScopeIsPassedOver) {
  ListSegment segment({u"ABXDEQQABCDQ"}, u"ABCDE", 1);
  const CFuzzyMatch inside{segment.PositionOf(0, 7), segment.PositionOf(0, 10)};
  segment.SetScope({{inside.start, inside.end + 1}});
  CFuzzyMatcher matcher;
  EXPECT_EQ(Scan(&segment, &matcher), std::vector<CFuzzyMatch>{inside});
}

TEST(FuzzyMatchTest, AMatchStartsAfterTheGivenPosition) {
  ListSegment segment({u"QABCDEQ"}, u"ABCDE", 1);
  CFuzzyMatcher matcher;
  // After the A, only BCDE is left: a match with A missing, not one that reaches back to it.
  EXPECT_EQ(matcher.NextMatch(&segment, segment.PositionOf(0, 1)),
            (CFuzzyMatch{segment.PositionOf(0, 2), segment.PositionOf(0, 5)}));
  EXPECT_GT(matcher.NextMatch(&segment, segment.PositionOf(0, 2)).start, segment.PositionLimit());
}

// Seeded random texts and patterns: every reported span lies in one document, starts after the
// previous one and is within k errors of the pattern; a pattern written into the text is met by
// some match.
TEST(FuzzyMatchTest, EveryMatchOfRandomTextsIsWithinTheErrorLimit) {
  std::mt19937 random(20240611);
  auto letters = [&](size_t length, const std::u16string& alphabet) {
    std::u16string text;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  int matched = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::u16string pattern = letters(3 + random() % 7, round % 3 == 0 ? u"ABCD%" : u"ABCD");
    std::vector<std::u16string> documents(1 + random() % 4);
    for (std::u16string& document : documents) document = letters(random() % 14, u"ABCDE");
    const bool planted = pattern.find(u'%') == std::u16string::npos && round % 2 == 0;
    if (planted) documents[0] += pattern;
    const int32_t plantedEnd = static_cast<int32_t>(documents[0].size());
    ListSegment segment(documents, pattern, 1 + static_cast<int>(random() % 4));
    std::string what = Utf16ToUtf8(pattern) + " k=" + std::to_string(segment.FuzzyLimit()) + " in";
    for (const std::u16string& document : documents) what += " [" + Utf16ToUtf8(document) + "]";
    SCOPED_TRACE(what);
    CFuzzyMatcher matcher;
    const std::vector<CFuzzyMatch> matches = Scan(&segment, &matcher);
    if (planted) {
      const int32_t first = segment.PositionOf(0, plantedEnd - static_cast<int32_t>(pattern.size()));
      const int32_t last = segment.PositionOf(0, plantedEnd - 1);
      EXPECT_TRUE(std::any_of(matches.begin(), matches.end(),
                              [&](const CFuzzyMatch& m) { return m.start <= last && m.end >= first; }))
          << "the pattern written into the first document was passed over";
    }
    for (const CFuzzyMatch& match : matches) {
      const std::u16string text = segment.Text(match.start, match.end);
      ASSERT_FALSE(text.empty()) << "round " << round << ": " << match.start << ".." << match.end;
      EXPECT_LE(ErrorsBetween(pattern, text), segment.FuzzyLimit()) << Utf16ToUtf8(text) << " at " << match.start;
    }
    matched += matches.empty() ? 0 : 1;
  }
  EXPECT_GT(matched, 1000);
}


// Query text is outside input: a scan's work must grow with the text, not with the text times
// the matches. Each round moves some node on, so n rounds per position is already generous.
TEST(FuzzyMatchTest, AScanDoesWorkInProportionToTheText) {
  const std::u16string longest(kMaxFuzzyNodes, u'A');
  const std::u16string patterns[] = {u"ABCDABCDA", u"AB%%CD%%A", longest,
                                     u"A" + std::u16string(kMaxFuzzyNodes - 2, u'%') + u"B"};
  std::mt19937 random(7);
  std::u16string text;
  for (int i = 0; i < 2000; ++i) text += u"ABCDE"[random() % 5];
  for (const std::u16string& pattern : patterns) {
    ListSegment segment({text}, pattern, kMaxFuzzyNodes);
    CFuzzyMatcher matcher;
    Scan(&segment, &matcher);
    EXPECT_LE(matcher.RoundCount(), static_cast<int64_t>(pattern.size() * text.size())) << Utf16ToUtf8(pattern);
  }
}

}  // namespace
