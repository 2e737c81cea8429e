#include "storage/fulltext/position_seeker.h"

#include <algorithm>
#include <limits>

#include "storage/fulltext/offset_intersection.h"
#include "storage/fulltext/posting_list_view.h"

const int32_t* FirstAbove(const int32_t* at, const int32_t* end, int64_t value) {
  if (at == end || *at > value) return at;
  std::ptrdiff_t step = 1;
  while (end - at > step && at[step] <= value) {
    at += step;
    step *= 2;
  }
  return std::upper_bound(at + 1, at + std::min(step, end - at), value);
}

void CPositionSeeker::Reset(const std::vector<std::span<const int32_t>>& arrays, std::span<const uint64_t> bitmap,
                            std::span<const int32_t> samples) {
  m_runs.clear();
  m_merged.clear();
  m_bitmap = bitmap;
  m_samples = arrays.size() == 1 ? samples : std::span<const int32_t>();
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

bool CPositionSeeker::Holds(int32_t position) {
  if (position >= 0 && static_cast<size_t>(position) / 64 < m_bitmap.size()) {
    return (m_bitmap[static_cast<size_t>(position) / 64] >> (position % 64)) & 1;
  }
  return position >= 0 && Seek(position, std::numeric_limits<int32_t>::max()) == position;
}

size_t CPositionSeeker::KeepHeld(int32_t* starts, size_t count, int32_t offset, int32_t limit) {
  size_t kept = 0;
  if (m_bitmap.empty() && !m_samples.empty()) {
    const int32_t* positions = m_runs[0].begin;
    const std::ptrdiff_t size = m_runs[0].end - positions;
    m_stretches.resize(count);
    const int32_t* sample = m_samples.data();
    const int32_t* samplesEnd = sample + m_samples.size();
    for (size_t i = 0; i < count; ++i) {
      // The last sample at or before the position heads its stretch.
      sample = FirstAbove(sample, samplesEnd, int64_t{starts[i]} + offset);
      const std::ptrdiff_t stretch = (sample - m_samples.data()) - 1;
      m_stretches[i] = stretch;
      if (stretch < 0) continue;
      const int32_t* first = positions + stretch * static_cast<std::ptrdiff_t>(kSampleSpacing);
      const std::ptrdiff_t length = std::min<std::ptrdiff_t>(kSampleSpacing, positions + size - first);
      for (std::ptrdiff_t at = 0; at < length; at += 16) __builtin_prefetch(first + at);
      __builtin_prefetch(first + length - 1);
    }
    for (size_t i = 0; i < count; ++i) {
      const int64_t position = int64_t{starts[i]} + offset;
      const std::ptrdiff_t stretch = m_stretches[i];
      bool held = false;
      if (stretch >= 0 && position < limit) {
        const int32_t* first = positions + stretch * static_cast<std::ptrdiff_t>(kSampleSpacing);
        const int32_t* last = first + std::min<std::ptrdiff_t>(kSampleSpacing, positions + size - first);
        const int32_t* found = std::lower_bound(first, last, position);
        held = found != last && *found == position;
      }
      starts[kept] = starts[i];
      kept += held ? 1 : 0;
    }
    return kept;
  }
  for (size_t i = 0; i < count && !m_bitmap.empty(); ++i) {
    const int64_t position = int64_t{starts[i]} + offset;
    if (position >= 0 && static_cast<size_t>(position) / 64 < m_bitmap.size()) {
      __builtin_prefetch(&m_bitmap[static_cast<size_t>(position) / 64]);
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const int64_t position = int64_t{starts[i]} + offset;
    starts[kept] = starts[i];
    kept += position < limit && Holds(static_cast<int32_t>(position)) ? 1 : 0;
  }
  return kept;
}

std::ptrdiff_t CPositionSeeker::Left() const {
  std::ptrdiff_t left = 0;
  for (const Run& run : m_runs) left += run.end - run.at;
  return left;
}

namespace {

// Merges two ascending arrays into out (room for both): each turn copies, from one array, the
// stretch up to the other's next position.
int32_t* MergeByStretches(const int32_t* a, const int32_t* aEnd, const int32_t* b, const int32_t* bEnd, int32_t* out) {
  while (a < aEnd && b < bEnd) {
    const int32_t* stop = FirstAbove(a, aEnd, *b);
    out = std::copy(a, stop, out);
    a = stop;
    std::swap(a, b);
    std::swap(aEnd, bEnd);
  }
  out = std::copy(a, aEnd, out);
  return std::copy(b, bEnd, out);
}

}  // namespace

void CPositionSeeker::MergeRuns() {
  if (m_runs.size() < 2) return;
  // Each run stands at its first position at or after the last target, so the positions
  // before those, together, are the merged array's positions below the target.
  std::ptrdiff_t before = 0;
  for (const Run& run : m_runs) before += run.at - run.begin;
  std::vector<int32_t> merged;
  for (const Run& run : m_runs) {
    merged.resize(m_merged.size() + static_cast<size_t>(run.end - run.begin));
    MergeByStretches(m_merged.data(), m_merged.data() + m_merged.size(), run.begin, run.end, merged.data());
    m_merged.swap(merged);
  }
  m_runs = {{m_merged.data(), m_merged.data() + m_merged.size(), m_merged.data() + before}};
}

int64_t CPositionSeeker::CollectCommonStarts(CPositionSeeker* a, int32_t offsetA, CPositionSeeker* b,
                                             int32_t offsetB, int64_t from, int32_t none, size_t max,
                                             std::vector<int32_t>* starts) {
  // Past this ratio of lengths a gallop's logarithm costs less than a merge's walk.
  constexpr std::ptrdiff_t kMergeRatio = 8;
  const int64_t shift = int64_t{offsetB} - offsetA;
  while (starts->size() < max) {
    if (from + offsetA >= none || from + offsetB >= none) return none;
    const int32_t inA = a->Seek(static_cast<int32_t>(from + offsetA), none);
    if (inA >= none || inA + shift >= none) return none;
    const int32_t inB = b->Seek(static_cast<int32_t>(inA + shift), none);
    if (inB >= none) return none;
    if (inB == inA + shift) {
      starts->push_back(inA - offsetA);
      from = int64_t{inA} - offsetA + 1;
      continue;
    }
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
    // Both stand at their first positions at or after the last targets: walk both on, from
    // one pair found to the next.
    const int32_t* x = runA.at;
    const int32_t* y = runB.at;
    for (;;) {
      WalkToCommonPair(&x, runA.end, &y, runB.end, shift);
      if (x == runA.end || y == runB.end) {
        runA.at = x;
        runB.at = y;
        return none;
      }
      const int32_t found = *x;
      starts->push_back(static_cast<int32_t>(int64_t{found} - offsetA));
      // Equal neighbours give the same start: the next lies past them.
      while (x < runA.end && *x == found) ++x;
      if (starts->size() >= max) {
        runA.at = x;
        runB.at = y;
        return int64_t{found} - offsetA + 1;
      }
    }
  }
  return from;
}
