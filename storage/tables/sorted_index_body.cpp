#include "storage/tables/sorted_index_body.h"

#include <algorithm>

#include "platform/byte_order.h"
#include "storage/tables/column_index_file.h"
#include "storage/tables/stream_bytes.h"

using orvi::AppendLE32;
using orvi::LoadLE32;

namespace {

constexpr int64_t kBucketBytes = 12;

// Reads count row numbers at offset into *rows; false when claims refuses one.
bool ReadRows(std::span<const uint8_t> body, int64_t at, int64_t count, CRowClaims* claims,
              std::vector<int32_t>* rows) {
  const size_t first = rows->size();
  rows->resize(first + static_cast<size_t>(count));
  int32_t* out = rows->data() + first;
  const uint8_t* in = body.data() + at;
  for (int64_t i = 0; i < count; ++i, in += 4) {
    const int32_t row = static_cast<int32_t>(LoadLE32(in));
    if (!claims->Claim(row)) return false;
    *out++ = row;
  }
  return true;
}

}  // namespace

bool DecodeSortBody(std::span<const uint8_t> body, int32_t count, CRowClaims* claims, std::vector<int32_t>* rows) {
  if (count < 0 || static_cast<int64_t>(body.size()) != 4 * int64_t{count}) return false;
  std::vector<int32_t> read;
  if (!ReadRows(body, 0, count, claims, &read)) return false;
  *rows = std::move(read);
  return true;
}

bool DecodeSortBody(std::span<const uint8_t> body, int32_t count, int32_t rowCount, std::vector<int32_t>* rows) {
  CRowClaims claims(rowCount);
  return DecodeSortBody(body, count, &claims, rows);
}

std::vector<uint8_t> EncodeSortBody(const std::vector<int32_t>& rows) {
  // Sized once and stored into: a flush of a million-row table encodes several of these.
  std::vector<uint8_t> body(4 * rows.size());
  uint8_t* out = body.data();
  for (const int32_t row : rows) {
    orvi::StoreLE32(out, static_cast<uint32_t>(row));
    out += 4;
  }
  return body;
}

bool DecodeHashSortBody(std::span<const uint8_t> body, int32_t count, int32_t rowCount, int32_t buckets,
                        std::vector<std::vector<int32_t>>* lists) {
  CRowClaims claims(rowCount);
  return DecodeHashSortBody(body, count, &claims, buckets, lists);
}

bool DecodeHashSortBody(std::span<const uint8_t> body, int32_t count, CRowClaims* claims, int32_t buckets,
                        std::vector<std::vector<int32_t>>* lists) {
  if (count < 0) return false;
  std::vector<std::vector<int32_t>> read(static_cast<size_t>(buckets));
  if (count > 0) {
    const int64_t rowsAt = 4 + kBucketBytes * buckets;
    if (static_cast<int64_t>(body.size()) < rowsAt + 4 * int64_t{count} || LoadI32(body, 0) != buckets) return false;
    int64_t next = 0;
    for (int32_t bucket = 0; bucket < buckets; ++bucket) {
      const int64_t at = 4 + kBucketBytes * bucket;
      const int64_t rows = LoadI32(body, at + 8);
      if (LoadI32(body, at) != bucket || LoadI32(body, at + 4) != next || rows < 0 || next + rows > count ||
          !ReadRows(body, rowsAt + 4 * next, rows, claims, &read[static_cast<size_t>(bucket)])) {
        return false;
      }
      next += rows;
    }
    if (next != count) return false;
  }
  *lists = std::move(read);
  return true;
}

std::vector<uint8_t> EncodeHashSortBody(const std::vector<std::vector<int32_t>>& lists) {
  std::vector<uint8_t> body;
  AppendLE32(&body, static_cast<uint32_t>(lists.size()));
  uint32_t start = 0;
  for (size_t bucket = 0; bucket < lists.size(); ++bucket) {
    AppendLE32(&body, static_cast<uint32_t>(bucket));
    AppendLE32(&body, start);
    AppendLE32(&body, static_cast<uint32_t>(lists[bucket].size()));
    start += static_cast<uint32_t>(lists[bucket].size());
  }
  for (const std::vector<int32_t>& rows : lists) {
    for (const int32_t row : rows) AppendLE32(&body, static_cast<uint32_t>(row));
  }
  return body;
}

bool ReadIndexBody(CStream* stream, CNoFillBytes* body) {
  const int64_t size = stream->GetSize() - COLUMN_INDEX_HEADER_BYTES;
  if (size < 0) return false;
  body->resize(static_cast<size_t>(size));
  return ReadExactly(stream, COLUMN_INDEX_HEADER_BYTES, body->data(), body->size());
}

bool WriteIndexStream(CStream* stream, int32_t count, std::span<const uint8_t> body) {
  return WriteExactly(stream, COLUMN_INDEX_HEADER_BYTES, body.data(), body.size()) &&
         stream->SetSize(COLUMN_INDEX_HEADER_BYTES + static_cast<int64_t>(body.size())) == 1 &&
         WriteColumnIndexHeader(stream, count);
}
