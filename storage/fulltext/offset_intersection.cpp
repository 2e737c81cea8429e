#include "storage/fulltext/offset_intersection.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVI_OFFSET_INTERSECTION_AVX2 1
#endif

namespace {

// Appends x - bias unless it was the last appended (equal neighbours of x); true when *out has
// then grown to its goal.
bool Append(int64_t x, int64_t bias, size_t goal, std::vector<int32_t>* out) {
  const int32_t start = static_cast<int32_t>(x - bias);
  if (out->empty() || out->back() != start) out->push_back(start);
  return out->size() >= goal;
}

// True when y holds value: its directory puts the search a step or two before it.
bool Holds(std::span<const int32_t> y, const CPositionDirectory& directory, int64_t value) {
  const size_t at = directory.Find(y, value);
  return at < y.size() && y[at] == value;
}

}  // namespace

const int32_t* CollectOffsetMatchesScalar(const int32_t* x, const int32_t* xEnd, int64_t xLimit,
                                          std::span<const int32_t> y, const CPositionDirectory& yDirectory,
                                          int64_t shift, int64_t bias, size_t max, std::vector<int32_t>* out) {
  const size_t goal = out->size() + max;
  for (; x < xEnd && *x < xLimit; ++x) {
    if (Holds(y, yDirectory, *x + shift) && Append(*x, bias, goal, out)) return x + 1;
  }
  return x;
}

#ifdef ORVI_OFFSET_INTERSECTION_AVX2
namespace {

constexpr std::ptrdiff_t kBlock = 8;

// The eight positions of y from the directory's entry for value on, compared with it at once:
// they mostly reach past it, where a loop would stop at a place no branch guesses.
__attribute__((target("avx2"))) bool HoldsAvx2(std::span<const int32_t> y, const CPositionDirectory& directory,
                                               int64_t value) {
  const size_t at = directory.Lower(value, y.size());
  if (y.size() - at < kBlock || y[at + kBlock - 1] < value) return Holds(y, directory, value);
  const __m256i stretch = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y.data() + at));
  const __m256i equal = _mm256_cmpeq_epi32(stretch, _mm256_set1_epi32(static_cast<int32_t>(value)));
  return _mm256_movemask_ps(_mm256_castsi256_ps(equal)) != 0;
}

// The checks of KeepHeldPositions, through HoldsAvx2.
__attribute__((target("avx2"))) size_t KeepHeldAvx2(int32_t* starts, size_t count, int64_t offset, int64_t limit,
                                                    std::span<const int32_t> y, const CPositionDirectory& yDirectory) {
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    const int64_t position = int64_t{starts[i]} + offset;
    starts[kept] = starts[i];
    kept += position < limit && HoldsAvx2(y, yDirectory, position) ? 1 : 0;
  }
  return kept;
}

// Each x on its own, through HoldsAvx2.
__attribute__((target("avx2"))) const int32_t* ProbeAvx2(const int32_t* x, const int32_t* xEnd, int64_t xLimit,
                                                       std::span<const int32_t> y,
                                                       const CPositionDirectory& yDirectory, int64_t shift,
                                                       int64_t bias, size_t goal, std::vector<int32_t>* out) {
  for (; x < xEnd && *x < xLimit; ++x) {
    if (HoldsAvx2(y, yDirectory, *x + shift) && Append(*x, bias, goal, out)) return x + 1;
  }
  return x;
}

// For each mask of eight lanes, the indices of its set lanes in order, one byte each: a
// permutation that packs the matched lanes to the front.
struct CPackTable {
  uint64_t lanes[256];
  CPackTable() {
    for (unsigned mask = 0; mask < 256; ++mask) {
      uint64_t packed = 0;
      int count = 0;
      for (unsigned lane = 0; lane < 8; ++lane) {
        if (mask & (1u << lane)) packed |= uint64_t{lane} << (8 * count++);
      }
      lanes[mask] = packed;
    }
  }
};

// Blocks of eight of x: the stretch of y from the directory's entry for the block's first
// shifted position on, eight at a time until one reaches its last, is compared with all eight,
// and the lanes that matched are packed into *out with no branch on how many there are.
// Worth it while y is not much denser than x; past that a probe for each x reads less.
__attribute__((target("avx2"))) const int32_t* CollectOffsetMatchesAvx2(
    const int32_t* x, const int32_t* xEnd, int64_t xLimit, std::span<const int32_t> y,
    const CPositionDirectory& yDirectory, int64_t shift, int64_t bias, size_t max, std::vector<int32_t>* out) {
  static const CPackTable pack;
  const size_t before = out->size();
  const size_t goal = before + max;
  const int32_t* b = y.data();
  const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(y.size());
  // Added with wrap-around: the sums differ from the true ones only by 2^32, which equality
  // with positions of an int32 array a small shift away cannot confuse.
  const __m256i add = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(shift)));
  const __m256i toStart = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(shift + bias)));
  // *out's size is room here: the matches fill it from used on.
  size_t used = before;
  while (xEnd - x >= kBlock && x[kBlock - 1] < xLimit && used < goal) {
    if (out->size() < used + kBlock) out->resize(2 * out->size() + 64);
    const __m256i shifted = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)), add);
    const int64_t high = x[kBlock - 1] + shift;
    std::ptrdiff_t j = static_cast<std::ptrdiff_t>(yDirectory.Lower(x[0] + shift, y.size()));
    // A cluster of y before the block's first: past it by halving.
    if (size - j >= kBlock && b[j + kBlock - 1] < x[0] + shift) {
      j = static_cast<std::ptrdiff_t>(yDirectory.Find(y, x[0] + shift));
    }
    __m256i equal = _mm256_setzero_si256();
    for (;;) {
      if (size - j < kBlock) {
        for (; j < size && b[j] <= high; ++j) {
          equal = _mm256_or_si256(equal, _mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[j])));
        }
        break;
      }
      // Unrolled by hand: the compiler keeps a loop over the eight otherwise.
      const __m256i equal0 = _mm256_or_si256(_mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[j])),
                                             _mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[j + 1])));
      const __m256i equal1 = _mm256_or_si256(_mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[j + 2])),
                                             _mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[j + 3])));
      const __m256i equal2 = _mm256_or_si256(_mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[j + 4])),
                                             _mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[j + 5])));
      const __m256i equal3 = _mm256_or_si256(_mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[j + 6])),
                                             _mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[j + 7])));
      equal = _mm256_or_si256(equal, _mm256_or_si256(_mm256_or_si256(equal0, equal1), _mm256_or_si256(equal2, equal3)));
      if (b[j + kBlock - 1] >= high) break;
      j += kBlock;
    }
    const unsigned matched = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(equal)));
    const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(pack.lanes[matched])));
    const __m256i starts = _mm256_sub_epi32(shifted, toStart);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out->data() + used), _mm256_permutevar8x32_epi32(starts, order));
    used += static_cast<size_t>(__builtin_popcount(matched));
    x += kBlock;
  }
  // Equal neighbours of x gave one start twice.
  const auto unique = std::unique(out->begin() + static_cast<std::ptrdiff_t>(before > 0 ? before - 1 : 0),
                                  out->begin() + static_cast<std::ptrdiff_t>(used));
  out->resize(static_cast<size_t>(unique - out->begin()));
  if (out->size() >= goal) {
    // The last block went past the goal: the search goes on after the goal's start.
    out->resize(goal);
    const int64_t last = int64_t{out->back()} + bias;
    x -= kBlock;
    while (*x <= last) ++x;
    return x;
  }
  return ProbeAvx2(x, xEnd, xLimit, y, yDirectory, shift, bias, goal, out);
}

}  // namespace
#endif

const int32_t* CollectOffsetMatches(const int32_t* x, const int32_t* xEnd, int64_t xLimit,
                                    std::span<const int32_t> y, const CPositionDirectory& yDirectory, int64_t shift,
                                    int64_t bias, size_t max, std::vector<int32_t>* out) {
  // Up to y this much denser than x, blocks that read y from end to end cost less than probes
  // that each miss the cache twice (directory and y) once the lists outgrow it.
  constexpr double kBlockDensity = 8;
#ifdef ORVI_OFFSET_INTERSECTION_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  const auto density = [](const int32_t* begin, const int32_t* end) {
    return begin == end ? 0.0 : static_cast<double>(end - begin) / (static_cast<double>(end[-1]) - begin[0] + 1);
  };
  if (avx2 && density(y.data(), y.data() + y.size()) <= kBlockDensity * density(x, xEnd)) {
    return CollectOffsetMatchesAvx2(x, xEnd, xLimit, y, yDirectory, shift, bias, max, out);
  }
  if (avx2) return ProbeAvx2(x, xEnd, xLimit, y, yDirectory, shift, bias, out->size() + max, out);
#endif
  return CollectOffsetMatchesScalar(x, xEnd, xLimit, y, yDirectory, shift, bias, max, out);
}

size_t KeepHeldPositions(int32_t* starts, size_t count, int64_t offset, int64_t limit, std::span<const int32_t> y,
                         const CPositionDirectory& yDirectory) {
  for (size_t i = 0; i < count; ++i) {
    const int64_t position = int64_t{starts[i]} + offset;
    const uint64_t stretch = position > 0 ? static_cast<uint64_t>(position) >> yDirectory.shift : 0;
    if (stretch < yDirectory.firsts.size()) __builtin_prefetch(&yDirectory.firsts[stretch]);
  }
  for (size_t i = 0; i < count; ++i) {
    __builtin_prefetch(y.data() + yDirectory.Lower(int64_t{starts[i]} + offset, y.size()));
  }
  size_t kept = 0;
#ifdef ORVI_OFFSET_INTERSECTION_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return KeepHeldAvx2(starts, count, offset, limit, y, yDirectory);
#endif
  for (size_t i = 0; i < count; ++i) {
    const int64_t position = int64_t{starts[i]} + offset;
    starts[kept] = starts[i];
    kept += position < limit && Holds(y, yDirectory, position) ? 1 : 0;
  }
  return kept;
}
