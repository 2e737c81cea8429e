// The import of local_bench: the corpus's books as pack-file packages through the local
// connection's upload and import (ClearCache, NewCacheFile, WriteCacheFile in pieces,
// ImportPackage), inside BeginImport and EndImport with the FlushAll that ends an import, while
// a second thread keeps sending requests, which must all get the waiting reply.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/library/library_corpus.h"
#include "service/local/local_connection.h"

struct CImportFigures {
  double importSeconds = 0;    // the transfers and imports, the FlushAll included
  double flushSeconds = 0;     // the FlushAll alone
  double importerSeconds = 0;  // inside the package import (ImportPackageFile), added by its caller
  int64_t textBytes = 0;       // UTF-8 bytes of the poems imported
  int64_t packageBytes = 0;    // bytes uploaded
  int books = 0;
  int failed = 0;               // books whose upload or import was refused
  std::vector<double> probeMs;  // each request sent during the import
  int waitingReplies = 0;       // of those, answered with the waiting reply
};

// Imports every book into database 1 of the connection's store; the packages are all made
// first, outside the time (186 MB for the whole corpus). False when the import could not start or end.
bool ImportBooks(CLocalConnection* connection, const std::vector<CCorpusBook>& books, CImportFigures* figures);
