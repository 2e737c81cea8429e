// How punctuation in a text meets the index: the term mode of query tokens and of the tagged text
// reader. It is a different thing from the analyser mode of an index's Open.
#pragma once

#include <cstdint>

enum class PunctuationMode : int32_t {
  kKeep = 0,  // punctuation is a character like any other
  kAny = 1,   // punctuation in a query stands for any character
  kDrop = 2,  // punctuation is left out
};
