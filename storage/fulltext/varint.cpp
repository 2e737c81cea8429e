/*
 * Codes the integer at every length, while the header's inline functions settle the one- and
 * two-byte forms themselves. A table computed at compile time gives the length for a first byte,
 * and reading checks that length against the bytes available before it decodes. Writing picks the
 * length from the value and sets a marker in the first byte, which decoding masks off again.
 */
#include "storage/fulltext/varint.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 256> MakeLengthTable() {
  std::array<uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    int ones = 0;
    while (ones < 8 && (byte & (0x80 >> ones)) != 0) ++ones;
    // For 0xC0 ones is 2, giving length 3; for 0xF8 it is 5, giving 0.
    table[byte] = static_cast<uint8_t>(ones < kMaxVarintBytes ? ones + 1 : 0);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kLengthTable = MakeLengthTable();

// The first byte's length marker and the payload bits it keeps, for lengths 1 to 4.
constexpr uint8_t kMarker[] = {0x00, 0x80, 0xC0, 0xE0};
constexpr uint8_t kPayloadMask[] = {0x7F, 0x3F, 0x1F, 0x0F};

}  // namespace

int VarintLength(uint8_t first) { return kLengthTable[first]; }

int EncodeVarintAnyLength(uint32_t value, uint8_t* out) {
  int length = 1;
  while (length < kMaxVarintBytes && value >= (1u << (7 * length))) ++length;
  if (length == kMaxVarintBytes) {
    out[0] = 0xF0;
    for (int i = 1; i < kMaxVarintBytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * (kMaxVarintBytes - 1 - i)));
    return length;
  }
  // The low bytes go out from the back, leaving the top bits for the marker byte: 16384 writes
  // 0x00, 0x40, then 0xC0.
  for (int i = length - 1; i > 0; --i, value >>= 8) out[i] = static_cast<uint8_t>(value);
  out[0] = static_cast<uint8_t>(kMarker[length - 1] | value);
  return length;
}

uint32_t DecodeVarint(const uint8_t* bytes, size_t offset, int length) {
  if (length < 1 || length > kMaxVarintBytes) return 0;
  const uint8_t* p = bytes + offset;
  // The five-byte form keeps no payload in its first byte.
  uint32_t value = length == kMaxVarintBytes ? 0 : p[0] & kPayloadMask[length - 1];
  for (int i = 1; i < length; ++i) value = (value << 8) | p[i];
  return value;
}

int ReadVarintAnyLength(const uint8_t* bytes, size_t available, uint32_t* value) {
  if (available == 0) return 0;
  const int length = VarintLength(bytes[0]);
  if (length == 0 || static_cast<size_t>(length) > available) return 0;
  *value = DecodeVarint(bytes, 0, length);
  return length;
}
