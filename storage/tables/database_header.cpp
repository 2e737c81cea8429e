/*
 * Converts a database header between its struct and its little-endian stream form. Encoding lays
 * out the tag, name, table count and ids in one buffer. Reading checks size, tag and count before
 * it allocates room for the ids, and checks the ids themselves last, when *header is already
 * filled.
 */
#include "storage/tables/database_header.h"

#include <algorithm>

#include "platform/byte_order.h"
#include "storage/containers/item_store.h"
#include "storage/tables/stream_bytes.h"
#include "storage/tables/stream_tag.h"

namespace {

constexpr int32_t kNameOffset = STREAM_TAG_BYTES;
// The 32-byte tag and the 240-byte name field end here; the four count bytes bring the fixed part
// to 276.
constexpr int32_t kCountOffset = 272;

}  // namespace

std::vector<uint8_t> EncodeDatabaseHeader(const CDatabaseHeader& header) {
  // Zero filling leaves the unused rest of the name field zero, where reading stops. Three tables
  // make 276 + 12 = 288 bytes.
  std::vector<uint8_t> bytes(DATABASE_HEADER_BYTES + 4 * header.tables.size(), 0);
  EncodeStreamTag(kDatabaseTag, bytes.data());
  orvi::StoreUtf16LE(bytes.data() + kNameOffset, header.name.view().substr(0, MAX_ITEM_NAME_LENGTH));
  orvi::StoreLE32(bytes.data() + kCountOffset, static_cast<uint32_t>(header.tables.size()));
  for (size_t i = 0; i < header.tables.size(); ++i) {
    orvi::StoreLE32(bytes.data() + DATABASE_HEADER_BYTES + 4 * i, static_cast<uint32_t>(header.tables[i]));
  }
  return bytes;
}

DatabaseHeaderFault ReadDatabaseHeader(CStream* stream, CDatabaseHeader* header) {
  const int64_t size = stream->GetSize();
  uint8_t fixed[DATABASE_HEADER_BYTES];
  if (size < DATABASE_HEADER_BYTES || !ReadExactly(stream, 0, fixed, sizeof fixed)) return DatabaseHeaderFault::kShort;
  if (!StreamTagMatches(fixed, kDatabaseTag, false)) return DatabaseHeaderFault::kTag;
  const int32_t count = static_cast<int32_t>(orvi::LoadLE32(fixed + kCountOffset));
  // Dividing the size avoids an overflow from multiplying a damaged count. With 288 bytes the
  // limit is 3, so a count of 4 is refused.
  if (count < 0 || count > (size - DATABASE_HEADER_BYTES) / 4) return DatabaseHeaderFault::kCount;

  std::vector<uint8_t> ids(4 * static_cast<size_t>(count));
  if (!ReadExactly(stream, DATABASE_HEADER_BYTES, ids.data(), ids.size())) return DatabaseHeaderFault::kShort;
  header->name = CString(orvi::LoadUtf16LEToZero(fixed + kNameOffset, MAX_ITEM_NAME_LENGTH));
  header->tables.resize(count);
  for (int32_t i = 0; i < count; ++i) header->tables[i] = static_cast<int32_t>(orvi::LoadLE32(ids.data() + 4 * i));

  // Two entries on one root stream would flush over each other.
  std::vector<int32_t> sorted = header->tables;
  // A copy is sorted so that header->tables keeps the table order. Sorting brings the smallest id
  // to the front and equal ids together: 5, 2, 5 becomes 2, 5, 5.
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty() && sorted.front() < 1) return DatabaseHeaderFault::kCount;
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return DatabaseHeaderFault::kCount;
  return DatabaseHeaderFault::kNone;
}
