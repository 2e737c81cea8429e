/*
 * Validates a 1-bit BMP, copies it with its rows put in top-down order, and counts set bits to
 * tell which palette colour prevails. LoadFile reads the bytes and hands them to LoadFromMemory,
 * which empties the object first and fills the members only after the checks have passed. The
 * colour test and GetRow then rely on those members describing rows that lie inside m_data.
 */
#include "page/mono_bitmap.h"

#include <cstring>

#include "common/file_util.h"
#include "platform/byte_order.h"

namespace {

constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"
constexpr int kOffsetField = 10;
constexpr int kWidthField = 18;
constexpr int kHeightField = 22;
constexpr int kBitCountField = 28;

// The set bits of a word by pairs, nibbles and bytes, in line: where the build may not use the
// processor's instruction, std::popcount is a library call a word.
int OnesInWord(uint64_t v) {
  // Each pair of bits becomes its own count: 11 is 3, less 1, giving 2.
  v -= (v >> 1) & 0x5555555555555555u;
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  // The multiplication adds all eight byte counts into the top byte; the largest sum, 64, fits
  // there.
  return static_cast<int>((v * 0x0101010101010101u) >> 56);
}

// The set bits of the bytes, eight at a time.
int64_t CountOnes(const BYTE* bytes, int count) {
  int64_t ones = 0;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    ones += OnesInWord(word);
  }
  uint64_t rest = 0;
  // The 0 to 7 bytes left over go into a zeroed word, whose unused bytes add no ones.
  std::memcpy(&rest, bytes + i, static_cast<size_t>(count - i));
  return ones + OnesInWord(rest);
}

}  // namespace

bool IsMostlyFirstColourRows(const BYTE* rows, int64_t stride, int width, int height) {
  const int wholeBytes = width / 8;
  int64_t ones = 0;
  for (int r = 0; r < height; ++r) ones += CountOnes(rows + r * stride, wholeBytes);
  const int64_t examined = static_cast<int64_t>(wholeBytes) * height * 8;
  // Strictly less: with 16 pixels examined, 7 ones give true and 8 give false.
  return ones < examined / 2;
}

int CMonoBitmap::LoadFile(const CString& path) {
  const std::unique_ptr<CByteBlock> block = ReadFileBlock(path);
  if (!block || block->length < kMinBmpLength) {
    Free();
    return 0;
  }
  m_path = path;
  return LoadFromMemory(block->data.get(), block->length);
}

int CMonoBitmap::LoadFromMemory(const BYTE* bytes, int length) {
  Free();
  if (!bytes || length < kMinBmpLength) return 0;
  if (orvi::LoadLE16(bytes) != kBmpMagic || orvi::LoadLE16(bytes + kBitCountField) != 1) return 0;
  // Kept unsigned in 64 bits, so 0xFFFFFFFF is a huge offset that fails the length check and not
  // -1.
  const int64_t offset = orvi::LoadLE32(bytes + kOffsetField);
  const int64_t width = static_cast<int32_t>(orvi::LoadLE32(bytes + kWidthField));
  const int64_t signedHeight = static_cast<int32_t>(orvi::LoadLE32(bytes + kHeightField));
  if (width <= 0 || signedHeight == 0) return 0;
  if (offset < kMinBmpLength || offset > length) return 0;
  const bool topDown = signedHeight < 0;
  // Negated in 64 bits, because -2^31 has no positive counterpart in 32.
  const int64_t height = topDown ? -signedHeight : signedHeight;
  // Rows are padded to 32 bits: width 40 gives 71 / 32 = 2 words, so 8 bytes.
  const int64_t stride = (width + 31) / 32 * 4;
  // Both factors are below 2^31, so the product cannot overflow 64 bits.
  if (height * stride > length - offset) return 0;

  auto data = std::make_unique<BYTE[]>(static_cast<size_t>(length));  // zeroed past the last row
  std::memcpy(data.get(), bytes, static_cast<size_t>(offset));
  for (int64_t i = 0; i < height; ++i) {
    // In a bottom-up file of 3 rows, file row 0 lands in row 2.
    const int64_t target = topDown ? i : height - 1 - i;
    std::memcpy(data.get() + offset + target * stride, bytes + offset + i * stride, static_cast<size_t>(stride));
  }
  m_data = std::move(data);
  m_size = length;
  m_width = static_cast<int>(width);
  m_height = static_cast<int>(height);
  m_offset = static_cast<int>(offset);
  // Fits an int, since at least one whole row lies within length.
  m_stride = static_cast<int>(stride);
  return 1;
}

bool CMonoBitmap::IsMostlyFirstColour() const {
  return m_data && IsMostlyFirstColourRows(m_data.get() + m_offset, m_stride, m_width, m_height);
}

const BYTE* CMonoBitmap::GetRow(int row) const {
  if (!m_data || row < 0 || row >= m_height) return nullptr;
  return m_data.get() + m_offset + static_cast<int64_t>(row) * m_stride;
}

void CMonoBitmap::Free() {
  m_data.reset();
  m_size = 0;
  m_width = 0;
  m_height = 0;
  m_offset = 0;
  m_stride = 0;
}
