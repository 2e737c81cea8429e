#include "storage/fulltext/position_seeker.h"

#include <algorithm>

const int32_t* FirstAbove(const int32_t* at, const int32_t* end, int64_t value) {
  if (at == end || *at > value) return at;
  std::ptrdiff_t step = 1;
  while (end - at > step && at[step] <= value) {
    at += step;
    step *= 2;
  }
  return std::upper_bound(at + 1, at + std::min(step, end - at), value);
}

void CPositionSeeker::Reset(const std::vector<std::span<const int32_t>>& arrays) {
  m_runs.clear();
  for (std::span<const int32_t> array : arrays) {
    m_runs.push_back({array.data(), array.data() + array.size(), array.data()});
  }
}

int32_t CPositionSeeker::Seek(int32_t target, int32_t none) {
  int32_t best = none;
  for (Run& run : m_runs) {
    const int32_t* at = run.at;
    if (at > run.begin && at[-1] >= target) at = run.begin;
    at = FirstAbove(at, run.end, int64_t{target} - 1);
    run.at = at;
    if (at < run.end && *at < best) best = *at;
  }
  return best;
}

CPositionSeeker::Run* CPositionSeeker::SingleRun() { return m_runs.size() == 1 ? &m_runs[0] : nullptr; }

int64_t CPositionSeeker::FirstCommonStart(CPositionSeeker* a, int32_t offsetA, CPositionSeeker* b, int32_t offsetB,
                                          int64_t from, int32_t none) {
  // Past this ratio of lengths a gallop's logarithm costs less than a merge's walk.
  constexpr std::ptrdiff_t kMergeRatio = 8;
  const int64_t shift = int64_t{offsetB} - offsetA;
  for (;;) {
    if (from + offsetA >= none || from + offsetB >= none) return none;
    const int32_t inA = a->Seek(static_cast<int32_t>(from + offsetA), none);
    if (inA >= none || inA + shift >= none) return none;
    const int32_t inB = b->Seek(static_cast<int32_t>(inA + shift), none);
    if (inB >= none) return none;
    if (inB == inA + shift) return int64_t{inA} - offsetA;
    Run* runA = a->SingleRun();
    Run* runB = b->SingleRun();
    const std::ptrdiff_t leftA = runA ? runA->end - runA->at : 0;
    const std::ptrdiff_t leftB = runB ? runB->end - runB->at : 0;
    if (leftA == 0 || leftB == 0 || leftA > kMergeRatio * leftB || leftB > kMergeRatio * leftA) {
      from = int64_t{inB} - offsetB;
      continue;
    }
    // Both stand at their first positions at or after the last targets: walk both on.
    const int32_t* x = runA->at;
    const int32_t* y = runB->at;
    while (x < runA->end && y < runB->end) {
      const int64_t difference = *x + shift - *y;
      if (difference == 0) break;
      // The sign bit steps the one behind, with no branch to guess wrong half the time.
      const std::ptrdiff_t aBehind = static_cast<std::ptrdiff_t>(static_cast<uint64_t>(difference) >> 63);
      x += aBehind;
      y += 1 - aBehind;
    }
    runA->at = x;
    runB->at = y;
    if (x == runA->end || y == runB->end) return none;
    return int64_t{*x} - offsetA;
  }
}
