/*
 * Folds UTF-16 text or raw bytes into 32-bit values with wrapping unsigned arithmetic. Both text
 * hashes pass through Reduce at the end, while the checksum returns its full sum.
 */
#include "common/text_hash.h"

#include "platform/byte_order.h"

namespace {

uint32_t Reduce(uint32_t value, int32_t n) { return n > 0 ? value % static_cast<uint32_t>(n) : value; }

}  // namespace

uint32_t HashText(std::u16string_view t, int32_t n) {
  uint32_t result = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    // The cast keeps the product unsigned: 0xFFFF squared is 0xFFFE0001, which would overflow a
    // promoted int.
    const uint32_t d = static_cast<uint32_t>(t[i]) * t[i];
    const uint32_t b = (d ^ (d >> 8) ^ (d >> 16) ^ (d >> 24)) & 0xFF;
    result ^= b << (8 * (i % 4));
  }
  return Reduce(result, n);
}

uint32_t HashTextTail(const CString& text, int32_t n) {
  const std::u16string_view t = text.view();
  uint32_t result = 0;
  if (!t.empty()) {
    // Length 5 gives 4 & ~1 = 4, a lone unit; length 4 gives 3 & ~1 = 2, a full pair.
    const size_t last = (t.size() - 1) & ~size_t{1};  // the start of the last pair
    result = t[last];
    if (last + 1 < t.size()) result += static_cast<uint32_t>(t[last + 1]) << 16;
  }
  return Reduce(result, n);
}

uint32_t ComputeChecksum(const BYTE* data, int32_t n) {
  if (data == nullptr || n <= 0) return 0;
  uint32_t sum = 0;
  const size_t words = static_cast<size_t>(n) / 4;
  for (size_t w = 0; w < words; ++w) sum += orvi::LoadLE32(data + 4 * w);
  for (size_t i = 4 * words; i < static_cast<size_t>(n); ++i) sum += data[i];
  return sum;
}
