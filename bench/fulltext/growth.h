// fulltext_bench --growth N: the index over the first Nth of the corpus and over the whole, side by
// side in one run, and how each query's time grows beside the number of documents it finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/fulltext/answer.h"

// Builds one index over the first factor-th of *documents (the corpus: corpusBytes of UTF-8,
// corpusCharacters characters) and one over all of them, in folders under workFolder, then asks
// each query of both (runs timed runs each, with the caches as given) and prints a row per query
// and a summary. *documents is emptied. 0 when both indexes were built, else 1.
int RunGrowth(std::vector<std::u16string>* documents, int64_t corpusBytes, int64_t corpusCharacters,
              const std::vector<std::u16string>& queries, int factor, int runs, Caches caches,
              const std::string& workFolder);
