/*
 * Splits a byte run into pieces whose size fits the stream's int count and moves them in ascending
 * order, stopping at the first piece that comes back short.
 */
#include "storage/tables/stream_bytes.h"

#include <algorithm>

namespace {

// 1 GiB, which an int holds: a run of 2.5 GiB goes as 1, 1 and 0.5 GiB.
constexpr size_t kPiece = size_t{1} << 30;

}  // namespace

bool ReadExactly(CStream* stream, int64_t offset, void* buffer, size_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  for (size_t done = 0; done < n;) {
    const int piece = static_cast<int>(std::min(kPiece, n - done));
    if (stream->ReadAt(offset + static_cast<int64_t>(done), out + done, piece) != piece) return false;
    done += static_cast<size_t>(piece);
  }
  return true;
}

bool WriteExactly(CStream* stream, int64_t offset, const void* data, size_t n) {
  const auto* in = static_cast<const uint8_t*>(data);
  for (size_t done = 0; done < n;) {
    const int piece = static_cast<int>(std::min(kPiece, n - done));
    if (stream->WriteAt(offset + static_cast<int64_t>(done), in + done, piece) != piece) return false;
    done += static_cast<size_t>(piece);
  }
  return true;
}
