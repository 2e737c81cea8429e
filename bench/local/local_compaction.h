// The compaction of local_bench: the imported store rebuilt from its package files through the
// local connection, as the reader's compaction does it (BeginCompact, one CompactStep a waiting
// package, then the FlushAll that ends it).
#pragma once

#include <vector>

#include "service/local/local_connection.h"

struct CCompactionFigures {
  int packages = 0;            // waiting in "construct" after BeginCompact
  int failed = 0;              // steps that did not import their package
  double beginSeconds = 0;     // BeginCompact: the files moved aside and the store emptied
  double stepsSeconds = 0;     // every CompactStep
  double flushSeconds = 0;     // the FlushAll that ends the compaction
  std::vector<double> stepMs;  // each CompactStep
};

// Compacts database 1 of the connection's store. False when the compaction could not begin or
// its FlushAll failed.
bool CompactStore(CLocalConnection* connection, CCompactionFigures* figures);
