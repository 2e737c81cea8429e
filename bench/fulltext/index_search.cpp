#include "bench/fulltext/index_search.h"

// To join the index in: a CSearchMethod whose Build creates a CFullTextIndex in workFolder, opens
// it in analyser mode 2 (every tag read, nothing skipped), adds document i as row i with
// AddDocument and flushes once at the end; whose Search answers SearchRows(query, term mode 0);
// and whose IndexBytes adds up the sizes of the files it made.
std::unique_ptr<CSearchMethod> MakeIndexSearch(const std::string& /*workFolder*/) { return nullptr; }
