/*
 * Finds a unit by comparing blocks of eight where SSE2 is available, then finishes unit by unit.
 */
#include "common/unit_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

size_t FindUnit(std::u16string_view text, char16_t unit, size_t from) {
  const size_t n = text.size();
  const char16_t* data = text.data();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi16(static_cast<short>(unit));
  for (; i + 8 <= n; i += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, needle)));
    // Each matching unit sets two mask bits: a first match at unit 3 sets bits 6 and 7, and 6 / 2
    // = 3.
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask)) / 2;
  }
#endif
  for (; i < n; ++i) {
    if (data[i] == unit) return i;
  }
  return std::u16string_view::npos;
}
