#include "storage/fulltext/fuzzy_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf.h"
#include "tests/support/brute_force_fuzzy.h"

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
  bool MatchesAnyCharacter(int node) override { return m_pattern[node] == u'%'; }
  int32_t PositionLimit() override { return m_limit; }

  int32_t NextPos(int node, int32_t after) override {
    const char16_t letter = m_pattern[node];
    const std::vector<int32_t>& list = m_positions[letter];
    const auto found = std::upper_bound(list.begin(), list.end(), after);
    return found == list.end() ? m_limit + 1 : *found;
  }

  CFuzzySpan DocumentAround(int32_t position) override {
    for (const Document& document : m_documents) {
      if (position >= document.first && position <= document.last) return {document.first, document.last};
    }
    return {};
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

// The errors of the pattern against text[start .. e] for every e from start on (entry e - start);
// '%' in the pattern matches any letter.
std::vector<int> ErrorsFrom(const std::u16string& pattern, const std::u16string& text, size_t start) {
  return orvi::test::ErrorsFrom(pattern.size(), start, text.size() - start, [&](size_t node, size_t at) {
    return pattern[node] == u'%' || pattern[node] == text[at];
  });
}

// The matches of the whole text, in order, chosen from every stretch's errors by brute force.
std::vector<CFuzzyMatch> MatchesByDefinition(ListSegment* segment, const std::vector<std::u16string>& documents) {
  const std::u16string& pattern = segment->Pattern();
  std::vector<CFuzzyMatch> matches;
  for (size_t document = 0; document < documents.size(); ++document) {
    const std::u16string& text = documents[document];
    auto position = [&](size_t at) { return segment->PositionOf(static_cast<int>(document), static_cast<int>(at)); };
    const auto spans = orvi::test::FuzzyMatchesByDefinition(
        pattern.size(), text.size(), segment->FuzzyLimit(),
        [&](size_t node, size_t at) { return pattern[node] == u'%' || pattern[node] == text[at]; },
        [&](size_t at) { return pattern.find(text[at]) != std::u16string::npos; },
        [&](size_t first, size_t last) { return segment->PassesScope(position(first), position(last)); });
    for (const auto& span : spans) matches.push_back({position(span.first), position(span.last)});
  }
  return matches;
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

// A pattern with one error allowed and where its first match in a one-document text lies.
struct FirstMatchCase {
  const char16_t* pattern;
  const char16_t* text;
  int offset;
  int lastOffset;
};

void ExpectFirstMatches(const std::vector<FirstMatchCase>& cases) {
  for (const FirstMatchCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.pattern) + " in " + Utf16ToUtf8(c.text));
    ListSegment segment({c.text}, c.pattern, 1);
    EXPECT_EQ(First(&segment), (CFuzzyMatch{segment.PositionOf(0, c.offset), segment.PositionOf(0, c.lastOffset)}));
  }
}

TEST(FuzzyLimitTest, IsClampedToLessThanHalfThePatternAndZeroForLongPatterns) {
  const struct {
    int requested;
    int nodes;
    int limit;
  } cases[] = {
      {1, 1, 0},
      {3, 2, 0},
      {1, 3, 1},
      {9, 5, 2},
      {2, 6, 2},
      {-1, 5, 0},
      {40, kMaxFuzzyNodes, (kMaxFuzzyNodes - 1) / 2},
      {1, kMaxFuzzyNodes + 1, 0},
      {50, 10000, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClampFuzzyLimit(c.requested, c.nodes), c.limit) << c.requested << " on " << c.nodes << " nodes";
  }
}

TEST(FuzzyMatchTest, OneErrorOfEachKindMatchesTheWholeStretch) {
  ExpectFirstMatches({
      {u"ABCDE", u"QQABCDEQQ", 2, 6},   // no error
      {u"ABCDE", u"QQABXDEQQ", 2, 6},   // C replaced
      {u"ABCDE", u"QQABDEQQ", 2, 5},    // C missing
      {u"ABCDE", u"QQABCXDEQQ", 2, 7},  // an extra character
      {u"ABCDE", u"QQABDCEQQ", 2, 6},   // C and D swapped
      {u"ABCDE", u"BCDEQQ", 0, 3},      // A missing at the start of the text
      {u"ABCDE", u"QQABCD", 2, 5},      // E missing at its end
      {u"ABCDE", u"QABCDE", 1, 5},      // not the extra Q before the whole pattern
      {u"ABCDE", u"ABCDDE", 0, 5},      // the extra D, not E missing
  });
}

// Patterns that repeat a character: the stretch with one character replaced, not a shorter one
// with a character missing.
TEST(FuzzyMatchTest, NodesOfOneCharacterOnOnePlaceLeaveTheFirstOfThemReplaced) {
  ExpectFirstMatches({
      {u"ADD", u"ACDA", 0, 2},
      {u"ABCDD", u"QABCXDQ", 1, 5},
      {u"ABBA", u"QAXBAQ", 1, 4},
  });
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
  for (const auto& documents :
       {std::vector<std::u16string>{u"QAB", u"CDQ"}, std::vector<std::u16string>{u"QQQAB", u"CD", u"EF"}}) {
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

// Stretches of three characters, one missing, among near misses of the pattern's characters.
TEST(FuzzyMatchTest, FindsAStretchOneErrorAwayAmongNearMisses) {
  ExpectFirstMatches({
      {u"ABCD", u"DBDBCCCACBABDB", 10, 12},  // ABD: C missing
      {u"CDAB", u"BXDCDBDAAXXX", 3, 5},      // CDB: A missing
      {u"CADC", u"ADAXXACACXBA", 6, 8},      // CAC: D missing
  });
}

// Seeded random texts, patterns of 3 to 8 characters and scopes, against the brute-force errors
// of every stretch: the scan gives exactly the matches the definition chooses, so every document
// holding a stretch within k errors is found, and every match lies in one document within k
// errors; a pattern written into the text is met by some match.
TEST(FuzzyMatchTest, RandomTextsGiveTheMatchesOfTheDefinition) {
  std::mt19937 random(20240611);
  auto letters = [&](size_t length, const std::u16string& alphabet) {
    std::u16string text;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  int matched = 0;
  for (int round = 0; round < 6000; ++round) {
    const std::u16string pattern = letters(3 + random() % 6, round % 3 == 0 ? u"ABCD%" : u"ABCD");
    std::vector<std::u16string> documents(1 + random() % 4);
    for (std::u16string& document : documents) document = letters(random() % 14, u"ABCDE");
    const bool planted = pattern.find(u'%') == std::u16string::npos && round % 2 == 0;
    if (planted) documents[0] += pattern;
    const int32_t plantedEnd = static_cast<int32_t>(documents[0].size());
    ListSegment segment(documents, pattern, 1 + static_cast<int>(random() % 4));
    if (round % 5 == 4) {
      const int32_t from = static_cast<int32_t>(random() % 20);
      segment.SetScope({{from, from + static_cast<int32_t>(random() % 12)}, {from + 14, from + 30}});
    }
    std::string what = Utf16ToUtf8(pattern) + " k=" + std::to_string(segment.FuzzyLimit()) + " in";
    for (const std::u16string& document : documents) what += " [" + Utf16ToUtf8(document) + "]";
    SCOPED_TRACE(what);
    CFuzzyMatcher matcher;
    const std::vector<CFuzzyMatch> matches = Scan(&segment, &matcher);
    ASSERT_EQ(matches, MatchesByDefinition(&segment, documents)) << "round " << round;
    if (planted && round % 5 != 4) {
      const int32_t first = segment.PositionOf(0, plantedEnd - static_cast<int32_t>(pattern.size()));
      const int32_t last = segment.PositionOf(0, plantedEnd - 1);
      EXPECT_TRUE(std::any_of(matches.begin(), matches.end(), [&](const CFuzzyMatch& m) {
        return m.start <= last && m.end >= first;
      })) << "the pattern written into the first document was passed over";
    }
    for (const CFuzzyMatch& match : matches) {
      const std::u16string text = segment.Text(match.start, match.end);
      ASSERT_FALSE(text.empty()) << "round " << round << ": " << match.start << ".." << match.end;
      EXPECT_LE(ErrorsFrom(pattern, text, 0).back(), segment.FuzzyLimit()) << Utf16ToUtf8(text);
    }
    matched += matches.empty() ? 0 : 1;
  }
  EXPECT_GT(matched, 2000);
}

// Query text is outside input: a scan's work must grow with the text, not with the text times
// the matches. A scan tries each start at most twice, each over at most n + k positions.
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
    const int64_t window = static_cast<int64_t>(pattern.size()) + segment.FuzzyLimit();
    EXPECT_LE(matcher.StepCount(), 2 * window * static_cast<int64_t>(text.size())) << Utf16ToUtf8(pattern);
  }
}

}  // namespace
