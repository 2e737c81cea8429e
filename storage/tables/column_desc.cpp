/*
 * Turns column descriptors into stored bytes and back, and answers what a type code means for
 * rows, data streams and values. Some checks compare ranges of codes and others list them, so a
 * new type has to be considered in each.
 */
#include "storage/tables/column_desc.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace {

constexpr size_t kNameBytes = 2 * COLUMN_NAME_UNITS;

}  // namespace

void EncodeColumnDesc(const CColumnDesc& desc, uint8_t* out) {
  std::memset(out, 0, COLUMN_DESC_BYTES);
  // A name of 119 units fills bytes 0 to 237, and the zeros at 238 and 239 remain as its
  // terminator.
  const std::u16string_view name = desc.name.view().substr(0, COLUMN_NAME_UNITS - 1);
  orvi::StoreUtf16LE(out, name);
  // Stored in this order from byte 240, the last at 260; DecodeColumnDesc must list the same
  // order.
  const int32_t fields[] = {desc.type, desc.key, desc.cache, desc.dataItem, desc.indexItem, desc.indexType};
  for (size_t i = 0; i < std::size(fields); ++i)
    orvi::StoreLE32(out + kNameBytes + 4 * i, static_cast<uint32_t>(fields[i]));
}

CColumnDesc DecodeColumnDesc(const uint8_t* in) {
  CColumnDesc desc;
  desc.name = CString(orvi::LoadUtf16LEToZero(in, COLUMN_NAME_UNITS));
  int32_t* fields[] = {&desc.type, &desc.key, &desc.cache, &desc.dataItem, &desc.indexItem, &desc.indexType};
  for (size_t i = 0; i < std::size(fields); ++i)
    *fields[i] = static_cast<int32_t>(orvi::LoadLE32(in + kNameBytes + 4 * i));
  return desc;
}

bool IsKnownColumnType(int32_t type) { return type >= COLUMN_DWORD && type <= COLUMN_WSTRING_FIXED; }

int32_t GetColumnRowWidth(const CColumnDesc& desc) {
  switch (desc.type) {
    case COLUMN_WCHAR: return 2;
    case COLUMN_CHAR: return 1;
    case COLUMN_TIME: return 8;
    case COLUMN_WSTRING_STORAGE_NONE:
    case COLUMN_DWORD_STORAGE: return 0;
    // The data item is a length here, not an item id. The clamp keeps the width between 2 and 510
    // bytes: n = 0 gives 2, n = 300 gives 510.
    case COLUMN_WSTRING_FIXED: return 2 * std::clamp(FixedTextUnits(desc), 1, MAX_FIXED_TEXT_UNITS);
    default: return IsKnownColumnType(desc.type) ? 4 : 0;
  }
}

bool HasDataStream(int32_t type) {
  // COLUMN_WSTRING_FIXED lies outside both ranges, so its data item is not taken for a stream.
  return (type >= COLUMN_WSTRING && type <= COLUMN_STRING) || (type >= COLUMN_UUID && type <= COLUMN_WCHAR_EXTEND);
}

bool MustBeSetInRecord(int32_t type) {
  switch (type) {
    case COLUMN_DWORD:
    case COLUMN_WCHAR:
    case COLUMN_CHAR:
    case COLUMN_DATE:
    case COLUMN_TIME:
    case COLUMN_UUID:
    case COLUMN_DWORD_STORAGE: return true;
    default: return false;
  }
}

bool IsTextColumn(int32_t type) {
  switch (type) {
    case COLUMN_WSTRING:
    case COLUMN_XML:
    case COLUMN_WSTRING_STORAGE_FILE:
    case COLUMN_WSTRING_STORAGE_NONE:
    case COLUMN_WCHAR_EXTEND:
    case COLUMN_WSTRING_FIXED: return true;
    default: return false;
  }
}

bool IsByteColumn(int32_t type) { return type == COLUMN_IMAGE || type == COLUMN_STRING || type == COLUMN_UUID; }

int32_t MapIndexType(int32_t indexType) {
  switch (indexType) {
    case 6: return KDU_FST_STORAGE;
    case 8: return KDU_FST_FILE;
    case 11: return KDU_FST_STORAGE | KDU_FTR_XML_DATA;
    case 12: return KDU_FST_FILE | KDU_FTR_XML_DATA;
    default: return indexType;
  }
}
