// Shared pieces of the kill-point tests: a workload runs while FaultFileSystem records every
// change, each flush noting the changes it made and what it left; then, for every change k,
// the test kills before k (FaultFileSystem::KillAt) and compares what reopens with the flushes
// that k may have reached. Header only; any thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fault_file_system.h"

namespace orvi::test {

// True when ORVI_CRASH_POINTS_LONG=1 is in the environment: the kill-point tests then run a
// longer workload with more seeds than the normal test run.
inline bool LongKillPointRun() {
  const char* value = std::getenv("ORVI_CRASH_POINTS_LONG");
  return value && std::string(value) == "1";
}

// A flush of a recorded workload: the changes it made, [begin, end), and what it left.
template <class Held>
struct RecordedFlush {
  int64_t begin;
  int64_t end;
  Held held;
};

// The flushes of flushes (in recording order) that a kill before change k may leave: the last
// one done before k, followed by the one that k interrupted, if any. Pointers into flushes.
template <class Held>
std::vector<const RecordedFlush<Held>*> FlushesReachedAt(const std::vector<RecordedFlush<Held>>& flushes, int64_t k) {
  std::vector<const RecordedFlush<Held>*> reached;
  for (const RecordedFlush<Held>& flush : flushes) {
    if (flush.end <= k) {
      reached = {&flush};
    } else if (flush.begin <= k) {
      reached.push_back(&flush);
    }
  }
  return reached;
}

// True when recorded change k is a write alone between two syncs: the commit write of a store
// that syncs before and after it, such as the file posting store's 40-byte header at offset 0,
// inside one sector. Kill-point tests take such a write as landing whole or not at all, and do
// not tear it.
inline bool IsWriteBetweenSyncs(const FaultFileSystem& fs, int64_t k) {
  return k > 0 && fs.RecordedCall(k) == FsCall::kWrite && fs.RecordedCall(k - 1) == FsCall::kSync &&
         fs.RecordedCall(k + 1) == FsCall::kSync;
}

}  // namespace orvi::test
