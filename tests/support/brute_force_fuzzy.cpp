/*
 * Fills an edit-distance table afresh for each start in the text, takes the best end for that
 * start from the table's last row, and then keeps the starts that beat their right neighbour.
 * Offsets of ends are inclusive: entry j of ErrorsFrom belongs to the stretch s .. s + j.
 */
#include "tests/support/brute_force_fuzzy.h"

#include <algorithm>

namespace orvi::test {

std::vector<int> ErrorsFrom(size_t nodeCount, size_t from, size_t length, const NodeAccepts& accepts) {
  const size_t p = nodeCount;
  auto same = [&](size_t i, size_t j) { return accepts(i, from + j); };
  std::vector<std::vector<int>> d(p + 1, std::vector<int>(length + 1));
  for (size_t i = 0; i <= p; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= length; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= p; ++i) {
    for (size_t j = 1; j <= length; ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(i - 1, j - 1) ? 0 : 1)});
      // A swap costs 1 on top of the table from before both characters, so neither is edited
      // again: "ab" against "ba" costs 1, not 2.
      if (i > 1 && j > 1 && same(i - 1, j - 2) && same(i - 2, j - 1)) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  // Column 0, the empty stretch, is dropped; length 0 therefore gives an empty result.
  return std::vector<int>(d[p].begin() + 1, d[p].end());
}

std::vector<FuzzySpan> FuzzyMatchesByDefinition(size_t nodeCount, size_t length, int k, const NodeAccepts& accepts,
                                                const std::function<bool(size_t at)>& isCharacter,
                                                const std::function<bool(size_t first, size_t last)>& inScope) {
  // A stretch longer than the pattern by more than k has more than k extra characters.
  const size_t longest = nodeCount + static_cast<size_t>(k);
  // k + 1 stands for no match. The extra slot at length keeps that value, so the last start has a
  // neighbour to beat.
  std::vector<int> best(length + 1, k + 1);
  std::vector<size_t> ends(length + 1, 0);
  for (size_t s = 0; s < length; ++s) {
    const std::vector<int> errors = ErrorsFrom(nodeCount, s, std::min(longest, length - s), accepts);
    bool onCharacter = false;
    for (size_t j = 0; j < errors.size(); ++j) {
      const size_t e = s + j;
      if (errors[j] > k || errors[j] > best[s] || !inScope(s, e)) continue;
      if (errors[j] < best[s] || isCharacter(e) || !onCharacter) {
        best[s] = errors[j];
        ends[s] = e;
        onCharacter = isCharacter(e);
      }
    }
  }
  std::vector<FuzzySpan> spans;
  for (size_t s = 0; s < length; ++s) {
    const bool better = best[s] < best[s + 1] || (best[s] == best[s + 1] && isCharacter(s));
    if (best[s] <= k && better) spans.push_back({s, ends[s]});
  }
  return spans;
}

}  // namespace orvi::test
