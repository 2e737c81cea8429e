// fulltext_bench --term-growth N: how the time of a one-term query grows with the term's length.
// Terms of 1,000 characters, ten times longer each, up to N, of two kinds: cut from the corpus
// text (each character in the index, each at many places) and the corpus's most frequent
// character repeated (every position of it a candidate). One row per kind and length gives the
// median and 99th percentile milliseconds and the growth of the median over the length before;
// the summary gives the worst growth of one step and the mean growth per step over the range of
// the terms answered. A term longer than a query may be (kMaxQueryCharacters) is refused: its row
// says so, with the time the refusal takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/fulltext/search_method.h"

// Asks index the terms made from documents (runs timed runs each after an untimed one) and
// prints the rows and summary rows with the worst growth per tenfold length and the bound. 0.
int RunTermGrowth(CSearchMethod* index, const std::vector<std::u16string>& documents, int64_t longest, int runs);
