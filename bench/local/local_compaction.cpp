/*
 * Times a compaction in three phases, the opening call, the package steps and the closing flush,
 * and keeps each step's own milliseconds.
 */
#include "bench/local/local_compaction.h"

#include <chrono>

#include "bench/latency.h"

bool CompactStore(CLocalConnection* connection, CCompactionFigures* figures) {
  auto start = std::chrono::steady_clock::now();
  const int count = connection->BeginCompact();
  figures->beginSeconds = bench::SecondsSince(start);
  if (count < 0) return false;
  figures->packages = count;
  for (int i = 0; i < count; ++i) {
    const auto step = std::chrono::steady_clock::now();
    // A failed step is only counted; the loop goes on and the result depends on the flush.
    if (connection->CompactStep() != 0) ++figures->failed;
    figures->stepMs.push_back(bench::SecondsSince(step) * 1000);
  }
  figures->stepsSeconds = bench::SecondsSince(start) - figures->beginSeconds;
  start = std::chrono::steady_clock::now();
  const int flushed = connection->FlushAllWithStatus(1);
  figures->flushSeconds = bench::SecondsSince(start);
  return flushed == 0;
}
