// The variable-length integer of postings: an unsigned 32-bit value in 1 to 5 bytes, payload
// most significant first, the length told by the first byte's leading one bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/byte_order.h"

constexpr int kMaxVarintBytes = 5;

// The length of the integer that starts with first: 1 to 5, or 0 for a byte that starts
// none (five or more leading one bits). One table lookup; any thread may call it.
int VarintLength(uint8_t first);

// The general form of EncodeVarint, for every length.
int EncodeVarintAnyLength(uint32_t value, uint8_t* out);

// Writes value into out (room for kMaxVarintBytes) in the shortest form and returns the
// count of bytes written, 1 to 5. Any thread may call it. Inline for the one- and two-byte
// forms, as ReadVarint.
inline int EncodeVarint(uint32_t value, uint8_t* out) {
  if (value < 0x80) {
    out[0] = static_cast<uint8_t>(value);
    return 1;
  }
  if (value < 0x4000) {
    out[0] = static_cast<uint8_t>(0x80 | (value >> 8));
    out[1] = static_cast<uint8_t>(value);
    return 2;
  }
  return EncodeVarintAnyLength(value, out);
}

// EncodeVarint where the bytes after the varint, up to kMaxVarintBytes, may be written over,
// returning where the varint ends: the one- and two-byte forms are written without a branch on
// which it is, as one 16-bit word (the two-byte form is the marked value with its bytes swapped).
inline uint8_t* EncodeVarintInRoom(uint32_t value, uint8_t* out) {
  if (value >= 0x4000) return out + EncodeVarintAnyLength(value, out);
  const bool two = value >= 0x80;
  const uint16_t word = two ? std::rotl(static_cast<uint16_t>(value | 0x8000), 8) : static_cast<uint16_t>(value);
  orvi::StoreLE16(out, word);
  return out + 1 + static_cast<size_t>(two);
}

// The value of the integer of length bytes at bytes + offset; 0 for a length other than 1
// to 5. The caller guarantees the length bytes are there. Any thread may call it.
uint32_t DecodeVarint(const uint8_t* bytes, size_t offset, int length);

// The general form of ReadVarint, for every length.
int ReadVarintAnyLength(const uint8_t* bytes, size_t available, uint32_t* value);

// Reads the integer at the start of the available bytes into *value and returns its length;
// returns 0, leaving *value unchanged, when the first byte starts none or the integer runs
// past available. Never reads past available. Any thread may call it. Inline for the one- and
// two-byte forms that nearly every posting delta takes.
inline int ReadVarint(const uint8_t* bytes, size_t available, uint32_t* value) {
  if (available == 0) return 0;
  const uint8_t first = bytes[0];
  if (first < 0x80) {
    *value = first;
    return 1;
  }
  if (first < 0xC0 && available >= 2) {
    *value = (static_cast<uint32_t>(first & 0x3F) << 8) | bytes[1];
    return 2;
  }
  return ReadVarintAnyLength(bytes, available, value);
}
