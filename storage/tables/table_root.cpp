#include "storage/tables/table_root.h"

#include <cstring>

#include "platform/byte_order.h"
#include "storage/tables/column_desc.h"
#include "storage/tables/stream_tag.h"

namespace {

constexpr size_t kNameOffset = STREAM_TAG_BYTES;
constexpr size_t kCountsOffset = kNameOffset + 2 * COLUMN_NAME_UNITS;

}  // namespace

void EncodeTableRootHeader(const CTableRootHeader& header, uint8_t* out) {
  std::memset(out, 0, TABLE_ROOT_HEADER_BYTES);
  EncodeStreamTag(kTableTag, out);
  orvi::StoreUtf16LE(out + kNameOffset, header.name.view().substr(0, COLUMN_NAME_UNITS - 1));
  const int32_t fields[] = {header.rowCount, header.liveCount, header.columnCount, header.rowStoreItem};
  for (size_t i = 0; i < std::size(fields); ++i) {
    orvi::StoreLE32(out + kCountsOffset + 4 * i, static_cast<uint32_t>(fields[i]));
  }
}

bool DecodeTableRootHeader(const uint8_t* in, CTableRootHeader* header) {
  if (!StreamTagMatches(in, kTableTag, false)) return false;
  header->name = CString(orvi::LoadUtf16LEToZero(in + kNameOffset, COLUMN_NAME_UNITS));
  int32_t* fields[] = {&header->rowCount, &header->liveCount, &header->columnCount, &header->rowStoreItem};
  for (size_t i = 0; i < std::size(fields); ++i) {
    *fields[i] = static_cast<int32_t>(orvi::LoadLE32(in + kCountsOffset + 4 * i));
  }
  return true;
}

int64_t TableBitmapOffset(int32_t columnCount) {
  return TABLE_ROOT_HEADER_BYTES + int64_t{columnCount} * static_cast<int64_t>(COLUMN_DESC_BYTES);
}

int64_t TableRootSize(int32_t columnCount, int32_t rowCount) {
  return TableBitmapOffset(columnCount) + BitmapBytes(rowCount);
}
