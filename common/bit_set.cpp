/*
 * Stores bits in an owned byte buffer and finds runs of equal bits quickly. The factories check
 * that the bit count fits the buffer, and Grow keeps it so, which lets the scans read up to the
 * bit count without further checks. Range writes go through WriteRange, and the searches and range
 * tests through NextWithValue, so the bit order is settled in few places. Bits past the count may
 * hold anything, so scan results are cut at the end asked for.
 */
#include "common/bit_set.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <utility>

#include "common/allocation.h"

namespace {

bool FitsBuffer(int byteLength, int bitCount) {
  // The product is taken in 64 bits because byteLength * 8 can exceed the int range.
  return byteLength >= 0 && bitCount >= 0 && int64_t{bitCount} <= int64_t{byteLength} * 8;
}

// The n (at most 8) bytes at p as a word whose top byte is p[0]; missing bytes read as 0.
uint64_t LoadTopFirst(const BYTE* p, int64_t n) {
  if (n == 8) {
    return uint64_t{p[0]} << 56 | uint64_t{p[1]} << 48 | uint64_t{p[2]} << 40 | uint64_t{p[3]} << 32 |
           uint64_t{p[4]} << 24 | uint64_t{p[5]} << 16 | uint64_t{p[6]} << 8 | uint64_t{p[7]};
  }
  uint64_t word = 0;
  for (int64_t k = 0; k < n; ++k) {
    // Byte k lands 8 * k bits below the top: p[0] at bits 56 to 63, p[1] at 48 to 55. A partial
    // load thus leaves its zeros at the bottom, after the real bits.
    word |= uint64_t{p[k]} << (56 - 8 * k);
  }
  return word;
}

// to[i] = from[i] ^ flip for n bytes, eight at a time; to may be from.
void CopyXor(BYTE* to, const BYTE* from, size_t n, BYTE flip) {
  // The multiplication repeats flip in all eight bytes: 0xFF becomes a word of ones, 0x00 stays 0
  // and makes this a plain copy.
  const uint64_t wordFlip = uint64_t{flip} * 0x0101010101010101u;
  size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    uint64_t word;
    // memcpy allows from and to to have any alignment. Each word is read in full before it is
    // written, which is what makes working in place possible.
    std::memcpy(&word, from + at, 8);
    word ^= wordFlip;
    std::memcpy(to + at, &word, 8);
  }
  for (; at < n; ++at) to[at] = static_cast<BYTE>(from[at] ^ flip);
}

}  // namespace

CBitSet::CBitSet(std::unique_ptr<BYTE[]> bytes, int byteLength, int bitCount)
    : m_bytes(std::move(bytes)), m_bitCount(bitCount), m_byteLength(byteLength) {}

CBitSet::CBitSet(CBitSet&& other) noexcept
    : m_bytes(std::move(other.m_bytes)),
      m_bitCount(std::exchange(other.m_bitCount, 0)),
      m_byteLength(std::exchange(other.m_byteLength, 0)) {}

CBitSet& CBitSet::operator=(CBitSet&& other) noexcept {
  if (this != &other) {
    m_bytes = std::move(other.m_bytes);
    m_bitCount = std::exchange(other.m_bitCount, 0);
    m_byteLength = std::exchange(other.m_byteLength, 0);
  }
  return *this;
}

std::unique_ptr<CBitSet> CBitSet::Create(int byteLength, int bitCount) {
  if (!FitsBuffer(byteLength, bitCount)) {
    return nullptr;
  }
  std::unique_ptr<BYTE[]> bytes;
  if (byteLength > 0) {
    // make_unique value-initializes the array, which gives the zero fill.
    bytes = std::make_unique<BYTE[]>(static_cast<size_t>(byteLength));
  }
  return std::unique_ptr<CBitSet>(new CBitSet(std::move(bytes), byteLength, bitCount));
}

std::unique_ptr<CBitSet> CBitSet::Wrap(std::unique_ptr<BYTE[]> bytes, int byteLength, int bitCount) {
  if (!FitsBuffer(byteLength, bitCount) || (bytes == nullptr && byteLength != 0)) {
    return nullptr;
  }
  return std::unique_ptr<CBitSet>(new CBitSet(std::move(bytes), byteLength, bitCount));
}

std::unique_ptr<CBitSet> CBitSet::Clone() const { return CopyFlipped(0x00); }

std::unique_ptr<CBitSet> CBitSet::InvertedClone() const { return CopyFlipped(0xFF); }

std::unique_ptr<CBitSet> CBitSet::CopyFlipped(BYTE flip) const {
  std::unique_ptr<BYTE[]> bytes;
  if (m_byteLength > 0) {
    // The bytes may start uninitialized because CopyXor writes every one of them.
    bytes = std::make_unique_for_overwrite<BYTE[]>(static_cast<size_t>(m_byteLength));
    CopyXor(bytes.get(), m_bytes.get(), static_cast<size_t>(m_byteLength), flip);
  }
  return std::unique_ptr<CBitSet>(new CBitSet(std::move(bytes), m_byteLength, m_bitCount));
}

int CBitSet::Grow(int bitCount, int fill) {
  // Done before the early return, since the count can rise while the buffer already has room.
  m_bitCount = std::max(m_bitCount, bitCount);
  if (int64_t{bitCount} < int64_t{m_byteLength} * 8) {
    return 1;
  }
  // Whole 32-bit words first, then pages: 32769 bits make 1025 words, 4100 bytes, rounded to 8192.
  const int64_t words = (int64_t{bitCount} + 31) / 32;
  const int64_t needed = RoundAllocationSize(4 * words);
  assert(needed > 0 && needed <= std::numeric_limits<int>::max());
  if (m_byteLength < needed) {
    auto bytes = std::make_unique_for_overwrite<BYTE[]>(static_cast<size_t>(needed));
    // The fill covers the whole new buffer and the old bytes are then copied over its front, so
    // the order matters: only bytes past the old length keep the fill.
    std::memset(bytes.get(), fill & 0xFF, static_cast<size_t>(needed));
    if (m_byteLength > 0) {
      std::memcpy(bytes.get(), m_bytes.get(), static_cast<size_t>(m_byteLength));
    }
    m_bytes = std::move(bytes);
  }
  // This never shrinks the length: here bitCount is at least the buffer's bits, so needed is at
  // least the old length. When they are equal, the old buffer stays.
  m_byteLength = static_cast<int>(needed);
  return 1;
}

int CBitSet::SetRange(int start, int n) {
  const bool valid = start >= 0 && n >= 0 && int64_t{start} + n <= std::numeric_limits<int>::max();
  assert(valid);
  if (!valid) {
    return 0;
  }
  Grow(start + n, 0xFF);
  WriteRange(start, n, true);
  return 1;
}

int CBitSet::ClearRange(int start, int n) {
  // The limit is the buffer, not the bit count, so padding bits may be cleared too.
  const bool inside = start >= 0 && n >= 0 && int64_t{start} + n <= int64_t{m_byteLength} * 8;
  assert(inside);
  if (!inside) {
    return 0;
  }
  WriteRange(start, n, false);
  return 1;
}

bool CBitSet::Invert() {
  // An empty set passes length 0, so its null buffer is not touched.
  CopyXor(m_bytes.get(), m_bytes.get(), static_cast<size_t>(m_byteLength), 0xFF);
  return true;
}

// Writes without checking: the callers have already made sure that the range lies in the buffer.
// Setting 14 bits from 3 writes bits 3 to 7 singly, byte 1 with memset, and bit 16 singly.
void CBitSet::WriteRange(int start, int n, bool on) {
  BYTE* bytes = m_bytes.get();
  const auto writeBit = [bytes, on](int pos) {
    const BYTE mask = static_cast<BYTE>(0x80 >> (pos % 8));
    bytes[pos / 8] = static_cast<BYTE>(on ? bytes[pos / 8] | mask : bytes[pos / 8] & ~mask);
  };
  int pos = start;
  const int end = start + n;
  // Leading bits up to a byte boundary, whole bytes, then the trailing bits.
  for (; pos < end && pos % 8 != 0; ++pos) {
    writeBit(pos);
  }
  const int wholeBytes = (end - pos) / 8;
  if (wholeBytes > 0) {
    std::memset(bytes + pos / 8, on ? 0xFF : 0x00, static_cast<size_t>(wholeBytes));
    pos += wholeBytes * 8;
  }
  for (; pos < end; ++pos) {
    writeBit(pos);
  }
}

int CBitSet::NextWithValue(int pos, int end, bool wanted) const {
  pos = std::max(pos, 0);
  if (pos >= end) {
    return pos;
  }
  const BYTE* bytes = m_bytes.get();
  // Runs are often short: the rest of pos's own byte first.
  const unsigned own = (bytes[pos / 8] ^ (wanted ? 0u : 0xFFu)) & (0xFFu >> (pos % 8));
  // The mask dropped the bits before pos. The cast makes countl_zero count within 8 bits, and min
  // cuts off a match that lies in the padding. With pos 3 and byte 0x10, own is 0x10, three
  // leading zeros, result 3.
  if (own != 0) {
    return std::min(pos / 8 * 8 + std::countl_zero(static_cast<uint8_t>(own)), end);
  }
  // Eight bytes at a time, the first byte on top: bit order then matches the word's leading
  // zeros. Bits are flipped when looking for a clear one, so the search is always for a one;
  // bytes past the buffer read as clear, and a result beyond end is cut to end.
  const uint64_t flip = wanted ? 0 : ~uint64_t{0};
  for (int64_t byte = pos / 8; byte * 8 < end; byte += 8) {
    uint64_t word = LoadTopFirst(bytes + byte, std::min<int64_t>(8, m_byteLength - byte)) ^ flip;
    const int64_t first = byte * 8;
    // Only the first word can start before pos, by at most 7 bits; those earlier bits are masked
    // out so that they cannot match.
    if (first < pos) {
      word &= ~uint64_t{0} >> (pos - first);
    }
    if (word != 0) {
      return static_cast<int>(std::min<int64_t>(first + std::countl_zero(word), end));
    }
  }
  return end;
}

int CBitSet::NextClear(int pos) const { return NextWithValue(pos, m_bitCount, false); }

int CBitSet::NextSet(int pos) const { return NextWithValue(pos, m_bitCount, true); }

bool CBitSet::AllSet(int start, int n) const {
  // Comparing with m_bitCount - n instead of adding start + n avoids int overflow; both are known
  // to be non-negative by then.
  if (start < 0 || n < 0 || start > m_bitCount - n) return false;
  // Looks for the first bit that breaks the claim and stops there; reaching the end means there is
  // none. An empty range returns start at once and so counts as true.
  return NextWithValue(start, start + n, false) == start + n;
}

bool CBitSet::AllClear(int start, int n) const {
  if (start < 0 || n < 0 || start > m_bitCount - n) return false;
  // The mirror of AllSet, searching for a set bit.
  return NextWithValue(start, start + n, true) == start + n;
}

int CBitSet::NextSetRun(int* pos) const {
  assert(pos != nullptr);
  *pos = NextSet(*pos);
  if (*pos >= m_bitCount) {
    return 1;
  }
  // The bit at *pos is known to be set, so the search starts one further. For bits 1101 from 0,
  // NextClear(1) is 2 and the length 2.
  return NextClear(*pos + 1) - *pos;
}

int CBitSet::NextClearRun(int* pos) const {
  assert(pos != nullptr);
  // Returning before the skip leaves *pos unchanged, and the 0 lets a caller tell this from a skip
  // that runs to the end.
  if (*pos >= m_bitCount) {
    return 0;
  }
  *pos = NextClear(*pos);
  if (*pos >= m_bitCount) {
    return 1;
  }
  // For bits 1101 from 0, the skip puts *pos at 2 and NextSet(2) is 3, so the length is 1. With no
  // set bit left, NextSet gives the bit count and the run covers the tail.
  return NextSet(*pos) - *pos;
}
