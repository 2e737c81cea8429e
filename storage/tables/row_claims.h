// CRowClaims: the rows an index body may still name while it is read at first use, each once. A
// body that names a row outside them, or one row twice, is damaged. One byte lookup a row, so
// that the range, live and once checks of an index of a million rows stay a few milliseconds.
// Not locked: one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bit_set.h"

class CRowClaims {
 public:
  // Every row in 0 .. rowCount - 1 (none for a negative count).
  explicit CRowClaims(int32_t rowCount);
  // The rows below rowCount and below the mask's bit count whose bits mask sets (with a
  // table's NewRowMask: its live rows).
  CRowClaims(const CBitSet& mask, int32_t rowCount);

  // True when row is one of the rows and was not claimed before; it is claimed then.
  bool Claim(int32_t row) {
    if (row < 0 || row >= m_rowCount) return false;
    uint8_t& byte = m_bits[static_cast<size_t>(row) / 8];
    const uint8_t bit = static_cast<uint8_t>(0x80u >> (row % 8));
    if ((byte & bit) == 0) return false;
    byte = static_cast<uint8_t>(byte & ~bit);
    return true;
  }

 private:
  std::vector<uint8_t> m_bits;  // bit r set: row r may still be named
  int32_t m_rowCount;
};
