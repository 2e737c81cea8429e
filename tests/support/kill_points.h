// Shared pieces of the kill-point tests: a workload runs while FaultFileSystem records every
// change, each flush noting the changes it made and what it left; then, for every change k,
// the test kills before k (FaultFileSystem::KillAt) and compares what reopens with the flushes
// that k may have reached. Header only; any thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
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

// What a run over the kill points found: the points checked and the first problem, "" when none.
struct KillPointRun {
  int64_t checked = 0;
  std::string problem;
};

// Puts fs in the state of a kill before every recorded change k, whole and then torn (a write
// that is not IsWriteBetweenSyncs), and calls check(k) there, passing over the points skip(k)
// names; stops at the first problem check reports ("" for none), which names the point.
inline KillPointRun CheckEveryKillPoint(FaultFileSystem& fs, const std::function<std::string(int64_t k)>& check,
                                        const std::function<bool(int64_t k)>& skip = nullptr) {
  const int64_t changes = fs.RecordedChanges();
  KillPointRun run;
  for (bool torn : {false, true}) {
    for (int64_t k = 0; k <= changes; ++k) {
      if (torn && (fs.RecordedCall(k) != FsCall::kWrite || IsWriteBetweenSyncs(fs, k))) continue;
      if (skip && skip(k)) continue;
      fs.KillAt(k, torn);
      ++run.checked;
      const std::string problem = check(k);
      if (!problem.empty()) {
        run.problem = "kill before change " + std::to_string(k) + " of " + std::to_string(changes) +
                      (torn ? ", torn: " : ": ") + problem;
        return run;
      }
    }
  }
  return run;
}

}  // namespace orvi::test
