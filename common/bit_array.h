// CBitArray: a bit array with bounds-checked single-bit access, over a zero-filled byte buffer
// that grows by a growth unit and never shrinks. Bit i lives in byte i / 8 under the mask
// 0x80 >> (i % 8). Not locked: one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

class CBitArray {
 public:
  // The growth unit becomes max(growthUnit, 1) (capped so that sizes stay in the int range);
  // then SetBitCount(max(initialBits, 8)).
  CBitArray(int initialBits, int growthUnit);

  // Sets the bit count to n. When n reaches the buffer's bits, the buffer grows to
  // growth unit + n / 8 zero-filled bytes, keeping the old ones. Returns 1; a negative n is
  // refused with 0 and nothing changed.
  int SetBitCount(int n);
  // True only for 0 <= i < bit count with the bit set.
  bool IsSet(int i) const;
  // Sets or clears bit i; 0 when i lies outside 0 .. bit count - 1, else 1.
  int SetBit(int i, bool on);
  // Zeroes every byte. Returns 1.
  int ClearAll();

  int GetBitCount() const { return m_bitCount; }
  int GetByteSize() const { return static_cast<int>(m_bytes.size()); }
  // The buffer, GetByteSize() bytes; valid until the next growth.
  const BYTE* GetData() const { return m_bytes.data(); }

 private:
  std::vector<BYTE> m_bytes;
  int m_bitCount = 0;
  int m_growthUnit = 1;
};
