// Text hashes of the result cache and of the pack files' name buckets, and the checksum
// of a socket frame's payload. These are file and wire formats: they must not change.
// Pure functions; any thread may call them.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/types.h"

// For each unit c at index i, the XOR of the four bytes of c * c (32 bits) is XORed into
// byte i mod 4 of the result. Reduced modulo n when n > 0.
uint32_t HashText(std::u16string_view text, int32_t n);

// The last unit pair: text[L-2] + (text[L-1] << 16) for an even length L, text[L-1] for an
// odd one, 0 for the empty text. Reduced modulo n when n > 0.
uint32_t HashTextTail(const CString& text, int32_t n);

// The sum modulo 2^32 of the n / 4 little-endian 32-bit words of data and of each of the
// n mod 4 bytes behind them. data need not be aligned; 0 when n <= 0 or data is null.
uint32_t ComputeChecksum(const BYTE* data, int32_t n);
