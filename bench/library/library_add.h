// The add step of library_bench: the books added to the library and the same chapters' indexed
// characters loaded into the FTS5 anchor, each timed over several rounds taken by turns, each
// round into a new store and a new database, so that a change of the machine's load falls on
// both alike; the medians and their ratio are printed with the load average, and beside them the
// ratio of the medians of the thread's CPU time, which waits for a processor do not lengthen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/fulltext/fts5_search.h"
#include "bench/library/library_corpus.h"
#include "bench/library/library_searches.h"

// A chapter as the marked reads take it.
struct CChapterProbe {
  CString doi;
  int markupUnits = 0;
  CString query;  // its first two characters of running text
};

// What the last round leaves for the searches.
struct CAddedStore {
  std::unique_ptr<CBenchLibrary> library;  // open on the store, database 1 filled
  std::unique_ptr<CFts5Search> anchor;     // the merged table of the same chapters
  std::vector<CChapterProbe> chapters;     // every chapter added, in the order added
};

// Adds books rounds times (at least 1) to a new store in work + "/store" (removed and made again
// each round, with the scheme fixture) and loads their characters into two new FTS5 tables in
// work, merged and only loaded (fts5_search.h), by turns (the library first in even rounds, the
// anchors first in odd ones). Prints a line
// per round and the "summary" lines of the add: the medians of the rounds and the ratio of the
// medians. False, with the reason on stderr, when a store cannot be made or an add fails.
bool RunAddRounds(const std::vector<CCorpusBook>& books, const std::string& work, int rounds, CAddedStore* added);
