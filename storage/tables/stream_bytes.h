// Reading and writing byte runs of any length through a CStream, whose calls take an int
// count. Any thread that may use the stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/containers/stream.h"

// Reads exactly n bytes at offset into buffer. True when all arrived.
bool ReadExactly(CStream* stream, int64_t offset, void* buffer, size_t n);
// Writes the n bytes at offset. True when all were written.
bool WriteExactly(CStream* stream, int64_t offset, const void* data, size_t n);
