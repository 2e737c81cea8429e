// Seeded random documents and full-text queries over small alphabets, so that queries match
// often, for comparing the index with the naive evaluator. The same seed gives the same texts
// with any standard library: only the engine's raw output is used.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace orvi::test {

// One character per entry (a surrogate pair is one character). None may be a query operator,
// a backslash, an ASCII digit, "<" or ">".
using RandomAlphabet = std::vector<std::u16string>;

// Han characters, a full-width comma (punctuation is a character) and one character outside the
// Basic Multilingual Plane.
RandomAlphabet DefaultRandomAlphabet();

struct RandomCorpusShape {
  int32_t documents = 12;
  int32_t maxCharacters = 16;  // each document holds 0 to this many characters
  RandomAlphabet alphabet = DefaultRandomAlphabet();
  // Wraps stretches in <p> and <q> elements (q may stand inside p, no tag inside itself) and
  // sometimes adds an empty <q></q>.
  bool markup = true;
};

struct RandomQueryShape {
  RandomAlphabet alphabet = DefaultRandomAlphabet();
  int32_t maxDepth = 2;      // parentheses nested at most this deep
  bool fieldOptions = true;  // sometimes "field=p" or "field=q" with a match type 1-4
  bool fuzzyOptions = true;  // sometimes "fuzzy=1" to "fuzzy=3" on a string of segments of 3-8
};

// shape.documents texts. Reads only random's own output; the caller keeps the engine.
std::vector<std::u16string> MakeRandomCorpus(std::mt19937* random, const RandomCorpusShape& shape);

// One query: terms of 1-3 characters or any characters, distances, and, or, not, unary not,
// parentheses, field options and fuzzy strings (segments of 3-8). Most parse; a few (a distance whose left part has no
// character, for instance) do not, as the language decides.
std::u16string MakeRandomQuery(std::mt19937* random, const RandomQueryShape& shape);

}  // namespace orvi::test
