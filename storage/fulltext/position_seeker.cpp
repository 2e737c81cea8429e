#include "storage/fulltext/position_seeker.h"

#include <algorithm>

#include "storage/fulltext/offset_intersection.h"

const int32_t* FirstAbove(const int32_t* at, const int32_t* end, int64_t value) {
  if (at == end || *at > value) return at;
  std::ptrdiff_t step = 1;
  while (end - at > step && at[step] <= value) {
    at += step;
    step *= 2;
  }
  return std::upper_bound(at + 1, at + std::min(step, end - at), value);
}

void CPositionSeeker::Reset(const std::vector<std::span<const int32_t>>& arrays, std::span<const uint64_t> bitmap) {
  m_runs.clear();
  m_merged.clear();
  m_bitmap = bitmap;
  for (std::span<const int32_t> array : arrays) {
    m_runs.push_back({array.data(), array.data() + array.size(), array.data()});
  }
}

int32_t CPositionSeeker::Seek(int32_t target, int32_t none) {
  // A dense list's next position is mostly in the target's word or the next; past a few words
  // the array's gallop is the cheaper way on.
  constexpr size_t kBitmapWords = 4;
  if (target >= 0 && static_cast<size_t>(target) / 64 < m_bitmap.size()) {
    size_t word = static_cast<size_t>(target) / 64;
    uint64_t bits = m_bitmap[word] & (~uint64_t{0} << (target % 64));
    for (const size_t last = std::min(m_bitmap.size(), word + kBitmapWords);;) {
      if (bits != 0) {
        return std::min(static_cast<int32_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits))), none);
      }
      if (++word == last) break;
      bits = m_bitmap[word];
    }
  }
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

std::ptrdiff_t CPositionSeeker::Left() const {
  std::ptrdiff_t left = 0;
  for (const Run& run : m_runs) left += run.end - run.at;
  return left;
}

void CPositionSeeker::MergeRuns() {
  if (m_runs.size() < 2) return;
  // Each run stands at its first position at or after the last target, so the positions
  // before those, together, are the merged array's positions below the target.
  std::ptrdiff_t before = 0;
  for (const Run& run : m_runs) before += run.at - run.begin;
  m_merged.assign(m_runs[0].begin, m_runs[0].end);
  std::vector<int32_t> merged;
  for (size_t r = 1; r < m_runs.size(); ++r) {
    merged.resize(m_merged.size() + static_cast<size_t>(m_runs[r].end - m_runs[r].begin));
    std::merge(m_merged.begin(), m_merged.end(), m_runs[r].begin, m_runs[r].end, merged.begin());
    m_merged.swap(merged);
  }
  m_runs = {{m_merged.data(), m_merged.data() + m_merged.size(), m_merged.data() + before}};
}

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
    const std::ptrdiff_t leftA = a->Left();
    const std::ptrdiff_t leftB = b->Left();
    if (leftA > kMergeRatio * leftB || leftB > kMergeRatio * leftA) {
      from = int64_t{inB} - offsetB;
      continue;
    }
    a->MergeRuns();
    b->MergeRuns();
    Run& runA = a->m_runs[0];
    Run& runB = b->m_runs[0];
    // Both stand at their first positions at or after the last targets: walk both on.
    const int32_t* x = runA.at;
    const int32_t* y = runB.at;
    WalkToCommonPair(&x, runA.end, &y, runB.end, shift);
    runA.at = x;
    runB.at = y;
    if (x == runA.end || y == runB.end) return none;
    return int64_t{*x} - offsetA;
  }
}
