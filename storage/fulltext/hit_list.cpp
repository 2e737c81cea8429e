/*
 * Converts hit lists to little-endian blobs and back; both directions rely on the same header
 * size, record size and field order, so a layout change has to be made in both functions together.
 */
#include "storage/fulltext/hit_list.h"

#include "platform/byte_order.h"

using orvi::AppendLE32;
using orvi::LoadLE32;

namespace {

constexpr size_t kBlobHeaderBytes = 8;
constexpr size_t kHitBytes = 12;

}  // namespace

std::vector<uint8_t> HitListToBlob(const CHitList& hits) {
  std::vector<uint8_t> blob;
  blob.reserve(kBlobHeaderBytes + kHitBytes * hits.size());
  AppendLE32(&blob, 0);
  AppendLE32(&blob, static_cast<uint32_t>(hits.size()));
  for (const CHit& hit : hits) {
    AppendLE32(&blob, static_cast<uint32_t>(hit.id));
    AppendLE32(&blob, static_cast<uint32_t>(hit.pos));
    AppendLE32(&blob, static_cast<uint32_t>(hit.len));
  }
  return blob;
}

bool HitListFromBlob(CHitList* out, const uint8_t* blob, size_t length) {
  // Cleared before the checks so that each false return leaves no hits from an earlier use.
  out->clear();
  if (blob == nullptr || length < kBlobHeaderBytes) return false;
  const int32_t flag = static_cast<int32_t>(LoadLE32(blob));
  const int32_t count = static_cast<int32_t>(LoadLE32(blob + 4));
  if (flag != 0 || count < 0) return false;
  // count is below 2^31, so the product stays far inside 64 bits.
  if (kBlobHeaderBytes + kHitBytes * static_cast<uint64_t>(count) > length) return false;
  // The length check comes before this resize, so a short blob whose header claims 2^31 - 1 hits
  // fails without an allocation of that size.
  out->resize(static_cast<size_t>(count));
  const uint8_t* p = blob + kBlobHeaderBytes;
  for (CHit& hit : *out) {
    hit.id = static_cast<int32_t>(LoadLE32(p));
    hit.pos = static_cast<int32_t>(LoadLE32(p + 4));
    hit.len = static_cast<int32_t>(LoadLE32(p + 8));
    p += kHitBytes;
  }
  return true;
}
