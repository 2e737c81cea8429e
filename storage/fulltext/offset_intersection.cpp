#include "storage/fulltext/offset_intersection.h"

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVI_OFFSET_INTERSECTION_AVX2 1
#endif

void WalkToCommonPairScalar(const int32_t** x, const int32_t* xEnd, const int32_t** y, const int32_t* yEnd,
                            int64_t shift) {
  const int32_t* a = *x;
  const int32_t* b = *y;
  while (a < xEnd && b < yEnd) {
    const int64_t difference = *a + shift - *b;
    if (difference == 0) break;
    // The sign bit steps the one behind, with no branch to guess wrong half the time.
    const std::ptrdiff_t aBehind = static_cast<std::ptrdiff_t>(static_cast<uint64_t>(difference) >> 63);
    a += aBehind;
    b += 1 - aBehind;
  }
  *x = a;
  *y = b;
}

#ifdef ORVI_OFFSET_INTERSECTION_AVX2
namespace {

constexpr std::ptrdiff_t kBlock = 8;

// Blocks of eight: every position of x's block against every one of y's, then the block whose
// last position is smaller (both when equal) is passed. A pair that matches lies in two blocks
// that meet at some step, and the first match of a step is the first of all; the tails shorter
// than a block go to the scalar walk.
__attribute__((target("avx2"))) void WalkToCommonPairAvx2(const int32_t** x, const int32_t* xEnd, const int32_t** y,
                                                          const int32_t* yEnd, int64_t shift) {
  const int32_t* a = *x;
  const int32_t* b = *y;
  // Added with wrap-around: the sums differ from the true ones only by 2^32, which equality
  // between values of two int32 arrays a small shift apart cannot confuse.
  const __m256i add = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(shift)));
  while (xEnd - a >= kBlock && yEnd - b >= kBlock) {
    const __m256i shifted = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)), add);
    // Unrolled by hand: the compiler keeps a loop over b's eight otherwise.
    const __m256i equal0 = _mm256_or_si256(_mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[0])),
                                           _mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[1])));
    const __m256i equal1 = _mm256_or_si256(_mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[2])),
                                           _mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[3])));
    const __m256i equal2 = _mm256_or_si256(_mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[4])),
                                           _mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[5])));
    const __m256i equal3 = _mm256_or_si256(_mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[6])),
                                           _mm256_cmpeq_epi32(shifted, _mm256_set1_epi32(b[7])));
    const __m256i equal = _mm256_or_si256(_mm256_or_si256(equal0, equal1), _mm256_or_si256(equal2, equal3));
    const int matched = _mm256_movemask_ps(_mm256_castsi256_ps(equal));
    if (matched != 0) {
      a += __builtin_ctz(static_cast<unsigned>(matched));
      const int64_t value = *a + shift;
      while (*b != value) ++b;
      break;
    }
    const int64_t lastA = a[kBlock - 1] + shift;
    const int64_t lastB = b[kBlock - 1];
    // Which block goes on is a coin toss for lists of like density: no branch for it.
    a += kBlock & -static_cast<std::ptrdiff_t>(lastA <= lastB);
    b += kBlock & -static_cast<std::ptrdiff_t>(lastB <= lastA);
  }
  *x = a;
  *y = b;
  WalkToCommonPairScalar(x, xEnd, y, yEnd, shift);
}

}  // namespace
#endif

void WalkToCommonPair(const int32_t** x, const int32_t* xEnd, const int32_t** y, const int32_t* yEnd, int64_t shift) {
#ifdef ORVI_OFFSET_INTERSECTION_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return WalkToCommonPairAvx2(x, xEnd, y, yEnd, shift);
#endif
  WalkToCommonPairScalar(x, xEnd, y, yEnd, shift);
}
