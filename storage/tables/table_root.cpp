/*
 * Converts a table's root stream between bytes and memory: a fixed header, then one descriptor per
 * column, then a bitmap with one bit per row, set when the row is deleted. Reading goes in stream
 * order, and each count is checked before it sizes a read or an allocation. A failed read can
 * leave the caller's root partly filled, so its contents count only after true.
 */
#include "storage/tables/table_root.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/byte_order.h"
#include "storage/tables/stream_bytes.h"
#include "storage/tables/stream_tag.h"
#include "storage/tables/table_names.h"

namespace {

constexpr size_t kNameOffset = STREAM_TAG_BYTES;
constexpr size_t kCountsOffset = kNameOffset + 2 * COLUMN_NAME_UNITS;

// Returns false so that a check can report and leave in one statement; fault may be null.
bool Fault(CString* fault, const CString& what) {
  if (fault) *fault = what;
  return false;
}

// For fixed-width text dataItem is held to the bounds of a length in units, so zero is refused
// there.
bool IsSoundDesc(const CColumnDesc& desc) {
  return IsKnownColumnType(desc.type) && IsValidTableObjectName(desc.name) &&
         (desc.type != COLUMN_WSTRING_FIXED || (desc.dataItem >= 1 && desc.dataItem <= MAX_FIXED_TEXT_UNITS));
}

// The rows below rows whose bit is clear.
int64_t CountLiveRows(const std::vector<uint8_t>& bitmap, int32_t rows) {
  // Eight bytes at a time over the whole bytes: a table's open counts every row.
  const size_t wholeBytes = std::min(bitmap.size(), static_cast<size_t>(rows / 8));
  int64_t deleted = 0;
  size_t at = 0;
  for (; at + 8 <= wholeBytes; at += 8) {
    // Copied out because the bitmap bytes need not be aligned for a 64-bit read; byte order does
    // not affect a bit count.
    uint64_t word;
    std::memcpy(&word, bitmap.data() + at, 8);
    deleted += std::popcount(word);
  }
  for (; at < bitmap.size(); ++at) {
    // Masks off bits past the last row. With 11 rows, byte 1 has bitsHere 3, and 0xFF00 >> 3 keeps
    // 0xE0 in the low byte, the top three bits.
    const int64_t bitsHere = std::min<int64_t>(8, int64_t{rows} - 8 * static_cast<int64_t>(at));
    // The first row of a byte is its top bit.
    deleted += std::popcount(static_cast<uint8_t>(bitmap[at] & (0xFF00u >> bitsHere)));
  }
  return rows - deleted;
}

}  // namespace

void EncodeTableRootHeader(const CTableRootHeader& header, uint8_t* out) {
  // The zeros end the name: at most COLUMN_NAME_UNITS - 1 units are stored, so decoding finds a
  // zero unit within the field.
  std::memset(out, 0, TABLE_ROOT_HEADER_BYTES);
  EncodeStreamTag(kTableTag, out);
  orvi::StoreUtf16LE(out + kNameOffset, header.name.view().substr(0, COLUMN_NAME_UNITS - 1));
  // The order here is the stored order and must match the array in DecodeTableRootHeader.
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
  // Widened before multiplying, so a large column count cannot overflow 32 bits.
  return TABLE_ROOT_HEADER_BYTES + int64_t{columnCount} * static_cast<int64_t>(COLUMN_DESC_BYTES);
}

int64_t TableRootSize(int32_t columnCount, int32_t rowCount) {
  return TableBitmapOffset(columnCount) + BitmapBytes(rowCount);
}

bool ReadTableRoot(CStream* stream, CTableRoot* root, CString* fault) {
  uint8_t headerBytes[TABLE_ROOT_HEADER_BYTES];
  if (stream->GetSize() < TABLE_ROOT_HEADER_BYTES || !ReadExactly(stream, 0, headerBytes, sizeof headerBytes)) {
    return Fault(fault, u"root stream short");
  }
  CTableRootHeader& h = root->header;
  if (!DecodeTableRootHeader(headerBytes, &h)) return Fault(fault, u"root tag");
  // The name goes into the names of the table's items and files.
  if (!IsValidTableObjectName(h.name)) return Fault(fault, u"table name");
  // Negative counts must go before they reach the size arithmetic and the casts to size_t below.
  if (h.columnCount < 0 || h.rowCount < 0 || h.liveCount < 0 || h.liveCount > h.rowCount) {
    return Fault(fault, u"root counts");
  }
  // Checked before the vectors are sized, so that a damaged count cannot ask for more memory than
  // the stream has bytes. A longer stream is accepted.
  if (stream->GetSize() < TableRootSize(h.columnCount, h.rowCount)) return Fault(fault, u"root length");
  std::vector<uint8_t> descBytes(static_cast<size_t>(h.columnCount) * COLUMN_DESC_BYTES);
  if (!ReadExactly(stream, TABLE_ROOT_HEADER_BYTES, descBytes.data(), descBytes.size())) {
    return Fault(fault, u"root length");
  }
  root->descs.clear();
  std::vector<CString> names;
  int64_t width = 0;
  for (int32_t i = 0; i < h.columnCount; ++i) {
    const CColumnDesc desc = DecodeColumnDesc(descBytes.data() + static_cast<size_t>(i) * COLUMN_DESC_BYTES);
    if (!IsSoundDesc(desc)) return Fault(fault, u"descriptor " + desc.name);
    width += GetColumnRowWidth(desc);
    names.push_back(desc.name);
    root->descs.push_back(desc);
  }
  // Columns whose names differ only in case would share their streams.
  if (!AreNamesDistinct(std::move(names))) return Fault(fault, u"column names repeat");
  if (width > INT32_MAX) return Fault(fault, u"row width");
  root->rowWidth = static_cast<int32_t>(width);
  root->bitmap.resize(static_cast<size_t>(BitmapBytes(h.rowCount)));
  if (!ReadExactly(stream, TableBitmapOffset(h.columnCount), root->bitmap.data(), root->bitmap.size())) {
    return Fault(fault, u"root length");
  }
  // Ten rows with three bits set need a live count of 7.
  if (CountLiveRows(root->bitmap, h.rowCount) != h.liveCount) return Fault(fault, u"bitmap against the live count");
  return true;
}
