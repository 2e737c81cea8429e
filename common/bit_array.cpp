/*
 * Keeps a bit count apart from the byte buffer beneath it. SetBitCount is the one place that grows
 * the buffer, and the constructor goes through it too; the bit accessors check against the count,
 * which the buffer always covers.
 */
#include "common/bit_array.h"

#include <algorithm>
#include <limits>

namespace {

// Keeps growth unit + n / 8 inside the int range for every bit count n.
constexpr int kMaxGrowthUnit = std::numeric_limits<int>::max() - std::numeric_limits<int>::max() / 8;

}  // namespace

CBitArray::CBitArray(int initialBits, int growthUnit) : m_growthUnit(std::clamp(growthUnit, 1, kMaxGrowthUnit)) {
  SetBitCount(std::max(initialBits, 8));
}

int CBitArray::SetBitCount(int n) {
  if (n < 0) {
    return 0;
  }
  const int64_t byteSize = static_cast<int64_t>(m_bytes.size());
  if (int64_t{n} >= byteSize * 8) {
    // A unit of at least 1 makes this more than n / 8 bytes, enough for n bits: unit 4 and n = 40
    // give 4 + 5 = 9 bytes.
    const int64_t wanted = int64_t{m_growthUnit} + n / 8;
    if (byteSize < wanted) {
      m_bytes.resize(static_cast<size_t>(wanted), 0);
    }
  }
  // Lowering the count leaves the bytes alone, so bits above it reappear if the count is raised
  // again.
  m_bitCount = n;
  return 1;
}

bool CBitArray::IsSet(int i) const {
  if (i < 0 || i >= m_bitCount) {
    return false;
  }
  return (m_bytes[static_cast<size_t>(i / 8)] & (0x80 >> (i % 8))) != 0;
}

int CBitArray::SetBit(int i, bool on) {
  if (i < 0 || i >= m_bitCount) {
    return 0;
  }
  BYTE& byte = m_bytes[static_cast<size_t>(i / 8)];
  const BYTE mask = static_cast<BYTE>(0x80 >> (i % 8));
  byte = static_cast<BYTE>(on ? byte | mask : byte & ~mask);
  return 1;
}

int CBitArray::ClearAll() {
  std::fill(m_bytes.begin(), m_bytes.end(), BYTE{0});
  return 1;
}
