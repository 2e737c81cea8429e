// Reading and writing byte runs of any length through a CStream, whose calls take an int
// count. Any thread that may use the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_order.h"
#include "storage/containers/stream.h"

// Reads exactly n bytes at offset into buffer. True when all arrived.
bool ReadExactly(CStream* stream, int64_t offset, void* buffer, size_t n);
// Writes the n bytes at offset. True when all were written.
bool WriteExactly(CStream* stream, int64_t offset, const void* data, size_t n);

// The little-endian int32 at byte at of bytes; the caller has checked that four bytes are there.
inline int32_t LoadI32(std::span<const uint8_t> bytes, int64_t at) {
  return static_cast<int32_t>(orvi::LoadLE32(bytes.data() + at));
}
