// Fuzzy matches of one text by brute force, from the definition of errors alone, for the tests'
// evaluators: every stretch's errors are counted afresh. Nothing is shared with the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvi::test {

// Whether pattern node `node` matches the text's character at `at`.
using NodeAccepts = std::function<bool(size_t node, size_t at)>;

// The errors of a pattern of nodeCount nodes against the text from `from` to each end: entry j
// for the stretch from .. from + j, j below length. A missing, an extra or a replaced character
// and a swap of two neighbours are one error each, and no character is edited twice.
std::vector<int> ErrorsFrom(size_t nodeCount, size_t from, size_t length, const NodeAccepts& accepts);

// A match: the offsets of its first and last character.
struct FuzzySpan {
  size_t first = 0;
  size_t last = 0;

  bool operator==(const FuzzySpan&) const = default;
};

// The fuzzy matches, in order, of a text of length characters under k errors (k at least 1),
// counting only stretches that inScope passes. best(s) is the fewest errors of a stretch from s;
// s starts a match when best(s) <= k and best(s) < best(s + 1), or they are equal and isCharacter
// (a character of the pattern, not an any character) holds at s. The match from s is the longest
// stretch of best(s) errors that ends on such a character, or the longest when none does.
std::vector<FuzzySpan> FuzzyMatchesByDefinition(size_t nodeCount, size_t length, int k, const NodeAccepts& accepts,
                                                const std::function<bool(size_t at)>& isCharacter,
                                                const std::function<bool(size_t first, size_t last)>& inScope);

}  // namespace orvi::test
