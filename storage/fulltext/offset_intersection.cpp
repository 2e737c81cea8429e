#include "storage/fulltext/offset_intersection.h"

#include <algorithm>
#include <cstring>

#include "storage/fulltext/position_seeker.h"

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

// The first of the ascending values from x to xEnd at or past limit: galloping from x, since a
// caller's limit mostly lies a stretch on, where a halving of the whole would miss the cache at
// each step.
const int32_t* FirstAtOrPast(const int32_t* x, const int32_t* xEnd, int64_t limit) {
  return x == xEnd || xEnd[-1] < limit ? xEnd : FirstAbove(x, xEnd, limit - 1);
}

// True when y holds value: its directory puts the search a step or two before it.
bool Holds(std::span<const int32_t> y, const CPositionDirectory& directory, int64_t value) {
  const size_t at = directory.Find(y, value);
  return at < y.size() && y[at] == value;
}

// True when bits hold value: bit value % 64 of word value / 64, none outside the words.
bool HoldsBit(std::span<const uint64_t> bits, int64_t value) {
  return value >= 0 && value < static_cast<int64_t>(bits.size()) * 64 &&
         ((bits[static_cast<size_t>(value) / 64] >> (value % 64)) & 1) != 0;
}

// KeepBitHeld one start a step, from from[i] on, with kept starts already written at to.
size_t KeepBitHeldFrom(const int32_t* from, size_t i, size_t count, int64_t offset, std::span<const uint64_t> bits,
                       int32_t* to, size_t kept) {
  for (; i < count; ++i) {
    const bool held = HoldsBit(bits, from[i] + offset);
    to[kept] = from[i];
    kept += held ? 1 : 0;
  }
  return kept;
}

}  // namespace

const int32_t* CollectBitMatchesScalar(const int32_t* x, const int32_t* xEnd, int64_t xLimit,
                                       std::span<const uint64_t> bits, int64_t shift, int64_t bias, size_t max,
                                       std::vector<int32_t>* out) {
  const size_t goal = out->size() + max;
  for (; x < xEnd && *x < xLimit; ++x) {
    if (HoldsBit(bits, *x + shift) && Append(*x, bias, goal, out)) return x + 1;
  }
  return x;
}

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

// The eight positions of y from the directory's entry for value on, compared with it at once:
// they mostly reach past it, where a loop would stop at a place no branch guesses. Inside
// (kNearEnd false) value is at most y's ninth position from last, so the eight lie in y.
template <bool kNearEnd>
__attribute__((target("avx2"), always_inline)) inline bool HoldsAvx2(std::span<const int32_t> y,
                                                                     const CPositionDirectory& directory,
                                                                     int64_t value) {
  const size_t at = kNearEnd ? directory.Lower(value, y.size()) : directory.LowerWithin(value);
  if ((kNearEnd && y.size() - at < 8) || y[at + 7] < value) return Holds(y, directory, value);
  const __m256i stretch = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y.data() + at));
  const __m256i equal = _mm256_cmpeq_epi32(stretch, _mm256_set1_epi32(static_cast<int32_t>(value)));
  return _mm256_movemask_ps(_mm256_castsi256_ps(equal)) != 0;
}

// The first of the ascending values from begin to end whose shifted value lies past y's ninth
// position from last: before it HoldsAvx2<false> may be used. Galloping back from the end, where
// the few past it are.
const int32_t* InsideEnd(const int32_t* begin, const int32_t* end, std::span<const int32_t> y, int64_t shift) {
  if (y.size() <= 8) return begin;
  const int64_t last = int64_t{y[y.size() - 9]} - shift;
  // Every value from at on lies past last.
  const int32_t* at = end;
  std::ptrdiff_t step = 1;
  for (; at - begin > step && at[-step] > last; step *= 2) at -= step;
  return std::upper_bound(at - begin > step ? at - step : begin, at, last);
}

// The checks of KeepHeldPositions, through HoldsAvx2.
__attribute__((target("avx2"))) size_t KeepHeldAvx2(int32_t* starts, size_t count, int64_t offset,
                                                    std::span<const int32_t> y, const CPositionDirectory& yDirectory) {
  const size_t inside = static_cast<size_t>(InsideEnd(starts, starts + count, y, offset) - starts);
  size_t kept = 0;
  for (size_t i = 0; i < inside; ++i) {
    const bool held = HoldsAvx2<false>(y, yDirectory, int64_t{starts[i]} + offset);
    starts[kept] = starts[i];
    kept += held ? 1 : 0;
  }
  for (size_t i = inside; i < count; ++i) {
    const bool held = HoldsAvx2<true>(y, yDirectory, int64_t{starts[i]} + offset);
    starts[kept] = starts[i];
    kept += held ? 1 : 0;
  }
  return kept;
}

// Each x on its own, through HoldsAvx2.
__attribute__((target("avx2"))) const int32_t* ProbeAvx2(const int32_t* x, const int32_t* xEnd, int64_t xLimit,
                                                         std::span<const int32_t> y,
                                                         const CPositionDirectory& yDirectory, int64_t shift,
                                                         int64_t bias, size_t goal, std::vector<int32_t>* out) {
  const int32_t* const end = FirstAtOrPast(x, xEnd, xLimit);
  for (const int32_t* const inside = InsideEnd(x, end, y, shift); x < inside; ++x) {
    if (HoldsAvx2<false>(y, yDirectory, *x + shift) && Append(*x, bias, goal, out)) return x + 1;
  }
  for (; x < end; ++x) {
    if (HoldsAvx2<true>(y, yDirectory, *x + shift) && Append(*x, bias, goal, out)) return x + 1;
  }
  return x;
}

// For each mask of eight lanes, the indices of its set lanes in order, one byte each: a
// permutation that packs the matched lanes to the front.
struct CPackTable {
  uint64_t lanes[256] = {};
  constexpr CPackTable() {
    for (unsigned mask = 0; mask < 256; ++mask) {
      int count = 0;
      for (unsigned lane = 0; lane < 8; ++lane) {
        if (mask & (1u << lane)) lanes[mask] |= uint64_t{lane} << (8 * count++);
      }
    }
  }
};
constexpr CPackTable kPack;

// Stores x[i] - bias for the lanes i of eight set in held, in order, at to (eight are
// written); returns how many there are.
__attribute__((target("avx2"), always_inline)) inline size_t PackLanes(const int32_t* x, __m256i bias, unsigned held,
                                                                       int32_t* to) {
  const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(kPack.lanes[held])));
  const __m256i starts = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)), bias);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_permutevar8x32_epi32(starts, order));
  return static_cast<size_t>(__builtin_popcount(held));
}

// A block: sixteen of x in two groups of eight (a register each), each group compared with
// eight of y at a time.
constexpr std::ptrdiff_t kBlock = 16;
constexpr std::ptrdiff_t kGroup = 8;

// One call's walk of blocks of x through y.
template <bool kTrim>
struct CBlockWalk {
  std::span<const int32_t> y;
  const CPositionDirectory& directory;
  int64_t shift;
  // x + shift with wrap-around: the sums differ from the true ones only by 2^32, which
  // equality with positions of an int32 array a small shift away cannot confuse.
  __m256i add;
  // Where the stretch of y of the next group may start: every position of y before it lies
  // below the next group's first shifted position.
  std::ptrdiff_t from = 0;
  // from is moved past the last stretch's positions below its end (NextFrom), for a y about as
  // dense as x: the stretch between two groups is then mostly empty. A denser y leaves more of
  // its positions there, which the directory passes at less cost.
  static constexpr bool trim = kTrim;
};

// The start of the stretch of y to compare with shifted positions from low on: from the
// directory's entry for low, or from walk->from where the last stretch left off further on.
// Trimmed, walk->from mostly lies just before low, and the directory is read only past a gap.
template <bool kNearEnd, class Walk>
__attribute__((target("avx2"), always_inline)) inline const int32_t* StretchStart(int64_t low, const Walk& walk) {
  const int32_t* b = walk.y.data();
  const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(walk.y.size());
  // Eight of y from j on lie below the group's first.
  const auto clusterBefore = [&](std::ptrdiff_t j) {
    return (!kNearEnd || size - j >= kGroup) && b[j + kGroup - 1] < low;
  };
  std::ptrdiff_t j = walk.from;
  if (!Walk::trim || clusterBefore(j)) {
    const size_t lower = kNearEnd ? walk.directory.Lower(low, walk.y.size()) : walk.directory.LowerWithin(low);
    j = std::max(j, static_cast<std::ptrdiff_t>(lower));
    // A cluster of y before the group's first: past it by halving.
    if (clusterBefore(j)) {
      j = static_cast<std::ptrdiff_t>(walk.directory.Find(walk.y, low));
    }
  }
  return b + j;
}

// Calls compare with each position of y from at on, eight at a time until one reaches high;
// returns the start of the last eight (or of the few left at y's end, each at most high). Inside
// (kNearEnd false) high is at most y's ninth position from last, so no eight reach past y's end.
template <bool kNearEnd, class Compare>
__attribute__((target("avx2"), always_inline)) inline const int32_t* WalkStretch(const int32_t* at, int64_t high,
                                                                                 std::span<const int32_t> y,
                                                                                 Compare compare) {
  const int32_t* const end = y.data() + y.size();
  for (;;) {
    if (kNearEnd && end - at < kGroup) {
      for (const int32_t* i = at; i < end && *i <= high; ++i) compare(i);
      return at;
    }
    // Unrolled by hand: the compiler keeps a loop over the eight otherwise.
    compare(at + 0);
    compare(at + 1);
    compare(at + 2);
    compare(at + 3);
    compare(at + 4);
    compare(at + 5);
    compare(at + 6);
    compare(at + 7);
    if (at[kGroup - 1] >= high) return at;
    at += kGroup;
  }
}

// Where the walk's next stretch may start after one whose last eight at at reached high (the
// next group's first shifted position is at least high): past those of the eight below it, which
// would be compared again otherwise. Near y's end, where fewer than eight may be left, or untrimmed,
// at itself.
template <bool kNearEnd, class Walk>
__attribute__((target("avx2"), always_inline)) inline std::ptrdiff_t NextFrom(const int32_t* at, int64_t high,
                                                                              const Walk& walk) {
  const std::ptrdiff_t from = at - walk.y.data();
  if (!Walk::trim || (kNearEnd && static_cast<std::ptrdiff_t>(walk.y.size()) - from < kGroup)) return from;
  // at[7] is at least high, which therefore fits 32 bits unless it lies below them all.
  const int32_t limit = static_cast<int32_t>(std::max<int64_t>(high, INT32_MIN));
  const __m256i below =
      _mm256_cmpgt_epi32(_mm256_set1_epi32(limit), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
  return from + __builtin_popcount(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(below))));
}

// The x of a group at x whose shifted value y holds, as bits: the stretch of y from the group's
// first shifted position on, eight at a time until one reaches its last, is compared with its
// register.
template <bool kNearEnd, class Walk>
__attribute__((target("avx2"), always_inline)) inline unsigned HeldGroupLanes(const int32_t* x, Walk* walk) {
  const __m256i lanes = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)), walk->add);
  const int64_t low = x[0] + walk->shift;
  __m256i equal = _mm256_setzero_si256();
  const auto compare = [&](const int32_t* value) __attribute__((target("avx2"), always_inline)) {
    equal = _mm256_or_si256(equal, _mm256_cmpeq_epi32(lanes, _mm256_set1_epi32(*value)));
  };
  const int64_t high = x[kGroup - 1] + walk->shift;
  walk->from = NextFrom<kNearEnd>(WalkStretch<kNearEnd>(StretchStart<kNearEnd>(low, *walk), high, walk->y, compare),
                                  high, *walk);
  return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(equal)));
}

// Positions whose low 16 bits agree are equal when they lie less than this far apart.
constexpr int64_t kHalfWord = int64_t{1} << 16;

// The held lanes of a block (bits as HeldLanes gives them) through one stretch of y compared with
// the low 16 bits of all sixteen shifted positions at once, into *held: twice the lanes a compare,
// where every position of y compared lies less than kHalfWord from each of them. False, with the
// walk as it was, where one does not.
template <bool kNearEnd, class Walk>
__attribute__((target("avx2"), always_inline)) inline bool HeldHalfWordLanes(const int32_t* x, Walk* walk,
                                                                             unsigned* held) {
  const int64_t low = x[0] + walk->shift;
  const int64_t high = x[kBlock - 1] + walk->shift;
  if (high - low >= kHalfWord) return false;
  const int32_t* const first = StretchStart<kNearEnd>(low, *walk);
  if (first == walk->y.data() + walk->y.size() || *first <= high - kHalfWord) return false;
  const __m256i halfWord = _mm256_set1_epi32(0xFFFF);
  const auto load = [&](const int32_t* at) __attribute__((target("avx2"), always_inline)) {
    return _mm256_and_si256(_mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), walk->add),
                            halfWord);
  };
  // The pack interleaves the halves of its two registers; the permute puts them in order.
  const __m256i lanes = _mm256_permute4x64_epi64(_mm256_packus_epi32(load(x), load(x + kGroup)), 0xD8);
  __m256i equal = _mm256_setzero_si256();
  const auto compare = [&](const int32_t* value) __attribute__((target("avx2"), always_inline)) {
    // The low half of a little-endian position, read as one (a broadcast straight from memory).
    int16_t half;
    std::memcpy(&half, value, sizeof half);
    equal = _mm256_or_si256(equal, _mm256_cmpeq_epi16(lanes, _mm256_set1_epi16(half)));
  };
  const int32_t* const at = WalkStretch<kNearEnd>(first, high, walk->y, compare);
  // The last eight reached past high: the farthest compared.
  const bool atEnd = kNearEnd && walk->y.data() + walk->y.size() - at < kGroup;
  if (!atEnd && at[kGroup - 1] >= low + kHalfWord) return false;
  walk->from = NextFrom<kNearEnd>(at, high, *walk);
  // The saturating pack gives a byte a lane: bits 0-7 of the mask for lanes 0-7, 16-23 for 8-15.
  const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(equal, equal)));
  *held = (mask & 0xFF) | ((mask >> 8) & 0xFF00);
  return true;
}

// The same for a block: each group with the stretch of y of its own range, where one stretch for
// both would compare each of y with both registers, though it mostly lies in one group's range;
// through the half words where they serve.
template <bool kNearEnd, class Walk>
__attribute__((target("avx2"), always_inline)) inline unsigned HeldLanes(const int32_t* x, Walk* walk) {
  unsigned held = 0;
  if (HeldHalfWordLanes<kNearEnd>(x, walk, &held)) return held;
  const unsigned first = HeldGroupLanes<kNearEnd>(x, walk);
  return first | HeldGroupLanes<kNearEnd>(x + kGroup, walk) << kGroup;
}

// The blocks from x to blocksEnd until *used reaches goal, their starts (x - bias) packed at
// to + *used; returns where they stopped.
template <bool kNearEnd, class Walk>
__attribute__((target("avx2"), always_inline)) inline const int32_t* CollectBlocks(
    const int32_t* x, const int32_t* blocksEnd, __m256i bias, size_t goal, Walk* walk, int32_t* to, size_t* used) {
  while (x != blocksEnd && *used < goal) {
    // A block adds at most kBlock: this many blocks cannot pass the goal before their last.
    const std::ptrdiff_t blocks =
        std::min((blocksEnd - x) / kBlock, static_cast<std::ptrdiff_t>((goal - *used + kBlock - 1) / kBlock));
    for (const int32_t* const stop = x + blocks * kBlock; x != stop; x += kBlock) {
      const unsigned held = HeldLanes<kNearEnd>(x, walk);
      *used += PackLanes(x, bias, held & 0xFF, to + *used);
      *used += PackLanes(x + kGroup, bias, held >> kGroup, to + *used);
    }
  }
  return x;
}

// The last count (below a block) of x, padded with the last to a block that may be read
// whole.
struct CTail {
  int32_t values[kBlock];
  CTail(const int32_t* x, std::ptrdiff_t count) {
    std::copy(x, x + count, values);
    std::fill(values + count, values + kBlock, x[count - 1]);
  }
};

// Blocks of sixteen of x (HeldLanes), the lanes that matched packed into *out with no branch on
// how many there are. Worth it while y is not much denser than x; past that a probe for each x
// reads less.
template <bool kTrim>
__attribute__((target("avx2"))) const int32_t* CollectOffsetMatchesAvx2(const int32_t* x, const int32_t* xEnd,
                                                                        int64_t xLimit, std::span<const int32_t> y,
                                                                        const CPositionDirectory& yDirectory,
                                                                        int64_t shift, int64_t bias, size_t max,
                                                                        std::vector<int32_t>* out) {
  const size_t goal = out->size() + max;
  const int32_t* const end = FirstAtOrPast(x, xEnd, xLimit);
  // The blocks whose last shifted position is at most y's ninth from last.
  const int32_t* const inside = InsideEnd(x, end, y, shift);
  CBlockWalk<kTrim> walk{y, yDirectory, shift, _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(shift)))};
  const __m256i toStart = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(bias)));
  for (;;) {
    const size_t before = out->size();
    // Room for every block's stores up to the goal, made once.
    out->resize(before + std::min(goal - before, static_cast<size_t>(end - x)) + kBlock);
    int32_t* const to = out->data();
    size_t used = before;
    const int32_t* block = x;
    x = CollectBlocks<false>(x, x + std::max<std::ptrdiff_t>(inside - x, 0) / kBlock * kBlock, toStart, goal, &walk, to,
                             &used);
    x = CollectBlocks<true>(x, x + (end - x) / kBlock * kBlock, toStart, goal, &walk, to, &used);
    if (used < goal && x != end) {
      const CTail tail(x, end - x);
      const unsigned held = HeldLanes<true>(tail.values, &walk) & ((1u << (end - x)) - 1);
      used += PackLanes(tail.values, toStart, held & 0xFF, to + used);
      used += PackLanes(tail.values + kGroup, toStart, held >> kGroup, to + used);
      block = x;
      x = end;
    } else if (x != block) {
      block = x - kBlock;
    }
    // Equal neighbours of x gave one start twice.
    const auto unique = std::unique(out->begin() + static_cast<std::ptrdiff_t>(before > 0 ? before - 1 : 0),
                                    out->begin() + static_cast<std::ptrdiff_t>(used));
    out->resize(static_cast<size_t>(unique - out->begin()));
    if (out->size() >= goal) {
      // The last block went past the goal: the search goes on after the goal's start.
      out->resize(goal);
      return std::upper_bound(block, x, int64_t{out->back()} + bias);
    }
    // Short of the goal only for the starts given twice: the blocks go on.
    if (x == end) return x;
  }
}

// The lanes of the eight of x whose shifted value (x + add, inside the bits, so from 0 to below
// 2^31) the bits hold, as bits: their words gathered at once (the bits read as 32-bit words, which
// a little-endian host lays out as the 64-bit ones), each value's bit moved to its lane's sign.
__attribute__((target("avx2"), always_inline)) inline unsigned HeldBitLanes(const int32_t* x, __m256i add,
                                                                            const int* words) {
  const __m256i low = _mm256_set1_epi32(31);
  const __m256i value = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)), add);
  const __m256i word = _mm256_i32gather_epi32(words, _mm256_srli_epi32(value, 5), 4);
  const __m256i bit = _mm256_sllv_epi32(word, _mm256_sub_epi32(low, _mm256_and_si256(value, low)));
  return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(bit)));
}

// KeepBitHeld eight at a time (HeldBitLanes), the rest one at a time. A store of eight at to
// reaches no start not yet read: to lies at or before from, and each step keeps at most the
// eight it reads.
__attribute__((target("avx2"))) size_t KeepBitHeldAvx2(const int32_t* from, size_t count, int64_t offset,
                                                       std::span<const uint64_t> bits, int32_t* to) {
  const int* const words = reinterpret_cast<const int*>(bits.data());
  const __m256i add = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(offset)));
  size_t kept = 0;
  size_t i = 0;
  for (; i + static_cast<size_t>(kGroup) <= count; i += kGroup) {
    kept += PackLanes(from + i, _mm256_setzero_si256(), HeldBitLanes(from + i, add, words), to + kept);
  }
  return KeepBitHeldFrom(from, i, count, offset, bits, to, kept);
}

// Eight of x at a time (HeldBitLanes), the lanes that hold one packed into *out.
__attribute__((target("avx2"))) const int32_t* CollectBitMatchesAvx2(const int32_t* x, const int32_t* xEnd,
                                                                     int64_t xLimit, std::span<const uint64_t> bits,
                                                                     int64_t shift, int64_t bias, size_t max,
                                                                     std::vector<int32_t>* out) {
  const size_t goal = out->size() + max;
  const int32_t* const end = FirstAtOrPast(x, xEnd, xLimit);
  // Those whose shifted value lies before the bits or past them are not held.
  x = FirstAtOrPast(x, end, -shift);
  const int32_t* const inside = FirstAtOrPast(x, end, static_cast<int64_t>(bits.size()) * 64 - shift);
  const int* const words = reinterpret_cast<const int*>(bits.data());
  const __m256i add = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(shift)));
  const __m256i toStart = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(bias)));
  const int32_t* const blocksEnd = x + (inside - x) / kGroup * kGroup;
  while (x != blocksEnd) {
    const size_t before = out->size();
    // Room for every block's stores up to the goal, made once.
    out->resize(before + std::min(goal - before, static_cast<size_t>(blocksEnd - x)) + kGroup);
    int32_t* const to = out->data();
    size_t used = before;
    const int32_t* block = x;
    // Most blocks add nothing: the goal is checked at each, not planned for.
    for (; x != blocksEnd && used < goal; x += kGroup) {
      used += PackLanes(x, toStart, HeldBitLanes(x, add, words), to + used);
      block = x;
    }
    // Equal neighbours of x gave one start twice.
    const auto unique = std::unique(out->begin() + static_cast<std::ptrdiff_t>(before > 0 ? before - 1 : 0),
                                    out->begin() + static_cast<std::ptrdiff_t>(used));
    out->resize(static_cast<size_t>(unique - out->begin()));
    if (out->size() >= goal) {
      // The last block went past the goal: the search goes on after the goal's start.
      out->resize(goal);
      return FirstAbove(block, end, int64_t{out->back()} + bias);
    }
  }
  x = CollectBitMatchesScalar(x, inside, xLimit, bits, shift, bias, goal - out->size(), out);
  return out->size() >= goal ? x : end;
}

// Whether the processor runs AVX2, asked once.
bool HasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

}  // namespace
#endif

size_t KeepBitHeld(const int32_t* from, size_t count, int64_t offset, std::span<const uint64_t> bits, int32_t* to) {
#ifdef ORVI_OFFSET_INTERSECTION_AVX2
  if (HasAvx2()) return KeepBitHeldAvx2(from, count, offset, bits, to);
#endif
  return KeepBitHeldFrom(from, 0, count, offset, bits, to, 0);
}

const int32_t* CollectBitMatches(const int32_t* x, const int32_t* xEnd, int64_t xLimit, std::span<const uint64_t> bits,
                                 int64_t shift, int64_t bias, size_t max, std::vector<int32_t>* out) {
  if (max == 0) return x;
#ifdef ORVI_OFFSET_INTERSECTION_AVX2
  if (HasAvx2()) return CollectBitMatchesAvx2(x, xEnd, xLimit, bits, shift, bias, max, out);
#endif
  return CollectBitMatchesScalar(x, xEnd, xLimit, bits, shift, bias, max, out);
}

const int32_t* CollectOffsetMatches(const int32_t* x, const int32_t* xEnd, int64_t xLimit, std::span<const int32_t> y,
                                    const CPositionDirectory& yDirectory, int64_t shift, int64_t bias, size_t max,
                                    std::vector<int32_t>* out) {
  // Up to y this much denser than x, blocks that read y from end to end cost less than probes
  // that each miss the cache twice (directory and y) once the lists outgrow it.
  constexpr double kBlockDensity = 8;
  // Up to this much denser, the walk's stretches start past the last one's end (CBlockWalk::trim).
  constexpr double kTrimDensity = 2;
#ifdef ORVI_OFFSET_INTERSECTION_AVX2
  // A directory is built for every array that is not empty.
  const bool avx2 = HasAvx2();
  const auto density = [](const int32_t* begin, const int32_t* end) {
    return begin == end ? 0.0 : static_cast<double>(end - begin) / (static_cast<double>(end[-1]) - begin[0] + 1);
  };
  if (y.empty()) return FirstAtOrPast(x, xEnd, xLimit);
  const double yDensity = density(y.data(), y.data() + y.size());
  const double xDensity = density(x, xEnd);
  if (avx2 && yDensity <= kBlockDensity * xDensity) {
    return yDensity <= kTrimDensity * xDensity
               ? CollectOffsetMatchesAvx2<true>(x, xEnd, xLimit, y, yDirectory, shift, bias, max, out)
               : CollectOffsetMatchesAvx2<false>(x, xEnd, xLimit, y, yDirectory, shift, bias, max, out);
  }
  if (avx2) return ProbeAvx2(x, xEnd, xLimit, y, yDirectory, shift, bias, out->size() + max, out);
#endif
  return CollectOffsetMatchesScalar(x, xEnd, xLimit, y, yDirectory, shift, bias, max, out);
}

size_t KeepHeldPositions(int32_t* starts, size_t count, int64_t offset, int64_t limit, std::span<const int32_t> y,
                         const CPositionDirectory& yDirectory) {
  // The starts ascend: those whose position lies below the limit come first.
  count = static_cast<size_t>(std::lower_bound(starts, starts + count, limit - offset) - starts);
  for (size_t i = 0; i < count; ++i) {
    const int64_t position = int64_t{starts[i]} + offset;
    const uint64_t stretch = position > 0 ? static_cast<uint64_t>(position) >> yDirectory.shift : 0;
    if (stretch < yDirectory.firsts.size()) __builtin_prefetch(&yDirectory.firsts[stretch]);
  }
  for (size_t i = 0; i < count; ++i) {
    __builtin_prefetch(y.data() + yDirectory.Lower(int64_t{starts[i]} + offset, y.size()));
  }
#ifdef ORVI_OFFSET_INTERSECTION_AVX2
  if (HasAvx2() && !yDirectory.Empty()) return KeepHeldAvx2(starts, count, offset, y, yDirectory);
#endif
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    starts[kept] = starts[i];
    kept += Holds(y, yDirectory, int64_t{starts[i]} + offset) ? 1 : 0;
  }
  return kept;
}
