/*
 * Builds the bitmap that Claim clears bit by bit, from all ones or from a copied mask.
 */
#include "storage/tables/row_claims.h"

#include <algorithm>
#include <cstring>

namespace {

// Rounds up to whole bytes: 9 rows take 2. Bits past the last row may be set, but Claim tests
// m_rowCount first.
size_t BytesOf(int32_t rowCount) { return (static_cast<size_t>(std::max(rowCount, 0)) + 7) / 8; }

}  // namespace

CRowClaims::CRowClaims(int32_t rowCount) : m_bits(BytesOf(rowCount), 0xFF), m_rowCount(std::max(rowCount, 0)) {}

CRowClaims::CRowClaims(const CBitSet& mask, int32_t rowCount)
    : m_bits(BytesOf(rowCount)), m_rowCount(std::clamp(mask.GetBitCount(), 0, std::max(rowCount, 0))) {
  const size_t copied = std::min(m_bits.size(), static_cast<size_t>(std::max(mask.GetLength(), 0)));
  if (copied > 0) std::memcpy(m_bits.data(), mask.GetData(), copied);
}
