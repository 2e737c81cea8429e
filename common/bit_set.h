// CBitSet: a growable set of bits over a heap byte buffer, also used as a plain byte buffer.
// Bit i lives in byte i / 8 under the mask 0x80 >> (i % 8). The buffer grows in whole pages
// (RoundAllocationSize); bytes beyond the bit count hold the fill of the growth that made them.
// Not locked: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/types.h"

class CBitSet {
 public:
  // Empty: no bytes, bit count 0, byte length 0.
  CBitSet() = default;
  CBitSet(const CBitSet&) = delete;
  CBitSet& operator=(const CBitSet&) = delete;
  CBitSet(CBitSet&& other) noexcept;
  CBitSet& operator=(CBitSet&& other) noexcept;
  ~CBitSet() = default;

  // A new set over a zero-filled buffer of exactly byteLength bytes. Null when a length is
  // negative or bitCount does not fit in the buffer. The caller owns the result.
  static std::unique_ptr<CBitSet> Create(int byteLength, int bitCount);
  // A new set that takes ownership of bytes (byteLength bytes). Null, with the bytes freed, under
  // the same conditions as Create or when bytes is null and byteLength is not 0.
  static std::unique_ptr<CBitSet> Wrap(std::unique_ptr<BYTE[]> bytes, int byteLength, int bitCount);
  // A new set with a copy of the buffer, the same byte length and bit count.
  std::unique_ptr<CBitSet> Clone() const;
  // The same with every byte of the copy inverted, padding included: Clone then Invert in one
  // pass over the buffer.
  std::unique_ptr<CBitSet> InvertedClone() const;

  // Raises the bit count to bitCount (never lowers it). When bitCount reaches the buffer's bits,
  // the buffer becomes RoundAllocationSize(4 x whole 32-bit words) bytes, new bytes filled with the
  // low byte of fill. Returns 1.
  int Grow(int bitCount, int fill);
  // Grows to start + n bits with fill 0xFF, then sets bits start .. start + n - 1. Returns 1; a
  // negative start or n, or an end past the int range, is refused (asserted) with 0.
  int SetRange(int start, int n);
  // Clears bits start .. start + n - 1 without growing. Returns 1; a range outside the buffer is
  // refused (asserted) with 0 and nothing written.
  int ClearRange(int start, int n);
  // Inverts every byte of the buffer, padding included. Returns true.
  bool Invert();

  int GetBitCount() const { return m_bitCount; }
  // The buffer, GetLength() bytes; null while empty. Valid until the next growth.
  BYTE* GetData() { return m_bytes.get(); }
  const BYTE* GetData() const { return m_bytes.get(); }
  int GetLength() const { return m_byteLength; }

  // The first clear bit at or after pos, or the bit count when there is none; pos itself when
  // pos is at or beyond the bit count. A negative pos counts as 0.
  int NextClear(int pos) const;
  // The first set bit at or after pos, with the same rules as NextClear.
  int NextSet(int pos) const;
  // Moves *pos to NextSet(*pos) and returns the length of the run of set bits there. When no
  // set bit remains, *pos becomes the bit count and the result is 1; callers skip a run that
  // starts at or beyond the bit count.
  int NextSetRun(int* pos) const;
  // 0 when *pos is at or beyond the bit count. Otherwise skips set bits from *pos, stores the
  // first clear bit in *pos and returns the number of clear bits from there up to the next set
  // bit or the bit count; when the skip reaches the end, *pos becomes the bit count and 1 results.
  int NextClearRun(int* pos) const;
  // True when bits start .. start + n - 1 lie below the bit count and are all set (n of 0: an
  // empty range at or below the bit count). Reads only those bits, so its cost follows n.
  bool AllSet(int start, int n) const;
  // The same for all clear.
  bool AllClear(int start, int n) const;

 private:
  CBitSet(std::unique_ptr<BYTE[]> bytes, int byteLength, int bitCount);
  // The scan behind NextClear (wanted = false) and NextSet (wanted = true) over bits pos .. end - 1:
  // the first bit with the wanted value, or end when there is none; pos itself when pos >= end.
  int NextWithValue(int pos, int end, bool wanted) const;
  void WriteRange(int start, int n, bool on);
  // A new set of this buffer's length and bit count whose bytes are this set's XOR flip.
  std::unique_ptr<CBitSet> CopyFlipped(BYTE flip) const;

  std::unique_ptr<BYTE[]> m_bytes;
  int m_bitCount = 0;
  int m_byteLength = 0;
};
