// Distances whose left part has no fixed length: a longer left part than the one before it can
// still reach the right part, so the search for the next left part must not pass it.
#include "storage/fulltext/distance_expr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/fulltext/memory_term_source_for_tests.h"
#include "storage/fulltext/query_parser.h"

namespace {

// The hits of the query over one plain document, as (index of the first character, length).
std::vector<std::pair<int, int>> HitsIn(std::u16string_view query, const std::u16string& document) {
  CMemoryTermSource source({document}, 3);
  const auto root = ParseQuery(query, &source, PunctuationMode::kKeep);
  EXPECT_TRUE(root) << CString(query);
  std::vector<std::pair<int, int>> hits;
  if (!root) return hits;
  CHitCounter counter;
  for (const CHit& hit : root->Evaluate(-1, -1, &counter)) hits.emplace_back(hit.pos - source.Position(0, 0), hit.len);
  return hits;
}

TEST(DistanceExprTest, ALongerLaterLeftPartStillPairs) {
  const struct {
    const char16_t* query;
    const char16_t* document;
    std::vector<std::pair<int, int>> hits;
  } cases[] = {
      // The first left part (AxB) is too far from C; the next (AxxxB) is longer and in reach.
      {u"A%3B*2C", u"AxBxxxxAxxxBxC", {{7, 7}}},
      // A left part with an error is one character longer than the query's.
      {u"ABCDE*2X≮fuzzy=1≯", u"ABCDEyyyyyABCyDEzzX", {{10, 9}}},
      // Nested: the left part's own left part is far, its longer later one pairs twice over.
      {u"A%3B*2C*1D", u"AxBxxxxAxxxBxCxD", {{7, 9}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HitsIn(c.query, c.document), c.hits) << CString(c.query);
  }
}

}  // namespace
