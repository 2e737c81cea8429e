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

namespace {

// The first of the ascending positions from begin to end at or after target, galloping from at
// whichever side of it target lies: a seek a little back (a pair of variant forms that stopped
// short of the pair before) costs a few steps, not a search from the array's start.
const int32_t* SeekFrom(const int32_t* begin, const int32_t* at, const int32_t* end, int64_t target) {
  if (at == begin || at[-1] < target) return FirstAbove(at, end, target - 1);
  // The answer lies at or before high, which is at or after target.
  const int32_t* high = at - 1;
  std::ptrdiff_t step = 1;
  while (high - begin >= step && high[-step] >= target) {
    high -= step;
    step *= 2;
  }
  return std::lower_bound(high - begin >= step ? high - step + 1 : begin, high, target);
}

}  // namespace

void CPositionSeeker::Reset(const std::vector<CPositionArray>& arrays, std::span<const uint64_t> bitmap) {
  m_runs.clear();
  m_bitmap = bitmap;
  for (const CPositionArray& array : arrays) {
    const int32_t* begin = array.positions.data();
    m_runs.push_back({begin, begin + array.positions.size(), begin, array.directory});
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
    const int32_t* at = SeekFrom(run.begin, run.at, run.end, target);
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
  if (m_bitmap.empty() && m_runs.size() == 1 && !m_runs[0].directory.Empty()) {
    const Run& run = m_runs[0];
    return KeepHeldPositions(starts, count, offset, limit, std::span<const int32_t>(run.begin, run.end), run.directory);
  }
  size_t kept = 0;
  size_t i = 0;
  if (!m_bitmap.empty()) {
    // The positions ascend: those below zero (never held) come first, then those the bits
    // reach below limit, checked by their bits (KeepBitHeld); the rest are seeks.
    const int64_t bitsEnd = std::min<int64_t>(limit, static_cast<int64_t>(m_bitmap.size()) * 64);
    i = static_cast<size_t>(std::lower_bound(starts, starts + count, -int64_t{offset}) - starts);
    const size_t inside = static_cast<size_t>(std::lower_bound(starts + i, starts + count, bitsEnd - offset) - starts);
    kept = KeepBitHeld(starts + i, inside - i, offset, m_bitmap, starts);
    i = inside;
  }
  for (; i < count; ++i) {
    const int64_t position = int64_t{starts[i]} + offset;
    starts[kept] = starts[i];
    kept += position < limit && Holds(static_cast<int32_t>(position)) ? 1 : 0;
  }
  return kept;
}

size_t CPositionSeeker::Size() const {
  size_t size = 0;
  for (const Run& run : m_runs) size += static_cast<size_t>(run.end - run.begin);
  return size;
}

const int32_t* CPositionSeeker::SeekRun(Run* run, int64_t target) {
  run->at = SeekFrom(run->begin, run->at, run->end, target);
  return run->at;
}

int64_t CPositionSeeker::CollectPair(Run* a, int32_t offsetA, Run* b, int32_t offsetB, int64_t from, int64_t bound,
                                     size_t max, std::vector<int32_t>* starts) {
  // The shorter array is searched through the longer one's directory.
  if (b->end - b->begin < a->end - a->begin) {
    std::swap(a, b);
    std::swap(offsetA, offsetB);
  }
  const size_t before = starts->size();
  const int32_t* x = SeekRun(a, from + offsetA);
  x = CollectOffsetMatches(x, a->end, bound + offsetA, std::span<const int32_t>(b->begin, b->end), b->directory,
                           int64_t{offsetB} - offsetA, offsetA, max, starts);
  a->at = x;
  return starts->size() - before >= max ? int64_t{starts->back()} + 1 : bound;
}

int64_t CPositionSeeker::CollectBitStarts(CPositionSeeker* a, int32_t offsetA, CPositionSeeker* b, int32_t offsetB,
                                          int64_t from, int32_t none, size_t max, std::vector<int32_t>* starts) {
  Run& run = a->m_runs.front();
  const int64_t shift = int64_t{offsetB} - offsetA;
  // A position of a at or past stop has its start at or past none.
  const int64_t stop = int64_t{none} + offsetA;
  const int64_t bitsEnd = static_cast<int64_t>(b->m_bitmap.size()) * 64 - shift;
  const size_t before = starts->size();
  const size_t goal = before + max;
  const int32_t* x = SeekRun(&run, from + offsetA);
  x = CollectBitMatches(x, run.end, std::min(stop, bitsEnd), b->m_bitmap, shift, offsetA, max, starts);
  for (; starts->size() < goal && x < run.end && *x < stop; ++x) {
    const int64_t position = *x + shift;
    const int32_t start = static_cast<int32_t>(*x - offsetA);
    if (position <= std::numeric_limits<int32_t>::max() && b->Holds(static_cast<int32_t>(position)) &&
        (starts->empty() || starts->back() != start)) {
      starts->push_back(start);
    }
  }
  run.at = x;
  return starts->size() >= goal ? int64_t{starts->back()} + 1 : none;
}

int64_t CPositionSeeker::CollectCommonStarts(CPositionSeeker* a, int32_t offsetA, CPositionSeeker* b, int32_t offsetB,
                                             int64_t from, int32_t none, size_t max, std::vector<int32_t>* starts) {
  if (a->m_runs.size() == 1 && b->m_runs.size() == 1) {
    const int64_t next = CollectPair(&a->m_runs[0], offsetA, &b->m_runs[0], offsetB, from, none, max, starts);
    return std::min<int64_t>(next, none);
  }
  // Several pairs: a stretch of positions that holds some kStretchBatches × max positions of
  // the shorter seeker, the starts of every pair in it merged, until some are found.
  constexpr int64_t kStretchBatches = 8;
  const size_t shorter = std::max<size_t>(1, std::min(a->Size(), b->Size()));
  const int64_t span =
      std::max<int64_t>(1, int64_t{none} * static_cast<int64_t>(max) * kStretchBatches / static_cast<int64_t>(shorter));
  const size_t first = starts->size();
  while (from < none) {
    int64_t bound = std::min<int64_t>(none, from + span);
    for (Run& runA : a->m_runs) {
      for (Run& runB : b->m_runs) {
        if (runA.begin == runA.end || runB.begin == runB.end) continue;
        const std::ptrdiff_t pairFirst = static_cast<std::ptrdiff_t>(starts->size());
        bound = CollectPair(&runA, offsetA, &runB, offsetB, from, bound, max, starts);
        // Each pair's starts ascend: merged into those before, where a sort of all would
        // compare each with many.
        std::inplace_merge(starts->begin() + static_cast<std::ptrdiff_t>(first), starts->begin() + pairFirst,
                           starts->end());
      }
    }
    // A later pair may have stopped below what an earlier one collected.
    starts->erase(std::lower_bound(starts->begin() + static_cast<std::ptrdiff_t>(first), starts->end(), bound),
                  starts->end());
    starts->erase(std::unique(starts->begin() + static_cast<std::ptrdiff_t>(first), starts->end()), starts->end());
    if (starts->size() - first > max) {
      starts->resize(first + max);
      bound = int64_t{starts->back()} + 1;
    }
    from = bound;
    if (starts->size() > first) break;
  }
  return std::min<int64_t>(from, none);
}
