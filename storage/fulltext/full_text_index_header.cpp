/*
 * Packs a full-text segment's header into a fixed little-endian block and reads it back. Both
 * directions go through the same two offsets, the name's and that of the six fields after it, so a
 * layout change has to touch the encoder and the decoder together. Encoding shortens an overlong
 * name instead of refusing it, while decoding fills a local header and hands it over only once its
 * checks have passed.
 */
#include "storage/fulltext/full_text_index_header.h"

#include <algorithm>

#include "platform/byte_order.h"

using orvi::AppendLE32;
using orvi::LoadLE16;
using orvi::LoadLE32;
using orvi::StoreLE16;

namespace {

constexpr size_t kNameOffset = 4;
constexpr size_t kFieldsOffset = kNameOffset + 2 * FULLTEXT_HEADER_NAME_UNITS;
// Written at creation and never read.
constexpr int32_t kUnusedField = -1;

static_assert(kFieldsOffset + 6 * 4 == FULLTEXT_HEADER_BYTES);

}  // namespace

std::vector<uint8_t> EncodeFullTextIndexHeader(const CFullTextIndexHeader& header) {
  std::vector<uint8_t> bytes;
  bytes.reserve(FULLTEXT_HEADER_BYTES);
  AppendLE32(&bytes, FULLTEXT_INDEX_MAGIC);
  // Zeroes the whole name field at once, up to byte 4 + 2 * 512 = 1028, so the name stored over it
  // ends in a NUL and the fields are then appended at their offset.
  bytes.resize(kFieldsOffset, 0);
  const int units = std::min(header.name.GetLength(), FULLTEXT_HEADER_NAME_UNITS - 1);
  for (int i = 0; i < units; ++i) StoreLE16(&bytes[kNameOffset + 2 * static_cast<size_t>(i)], header.name[i]);
  AppendLE32(&bytes, static_cast<uint32_t>(header.positionTableItem));
  AppendLE32(&bytes, static_cast<uint32_t>(header.stringTableItem));
  AppendLE32(&bytes, static_cast<uint32_t>(header.postingsItem));
  AppendLE32(&bytes, static_cast<uint32_t>(kUnusedField));
  AppendLE32(&bytes, static_cast<uint32_t>(header.runningTotal));
  AppendLE32(&bytes, header.flags);
  return bytes;
}

bool DecodeFullTextIndexHeader(const uint8_t* bytes, size_t length, CFullTextIndexHeader* header) {
  if (!bytes || length < FULLTEXT_HEADER_BYTES || LoadLE32(bytes) != FULLTEXT_INDEX_MAGIC) return false;
  std::u16string name;
  for (int i = 0;; ++i) {
    // Tested before the load, so a name without a NUL is not read on into the fields.
    if (i == FULLTEXT_HEADER_NAME_UNITS) return false;
    const char16_t unit = LoadLE16(bytes + kNameOffset + 2 * static_cast<size_t>(i));
    if (unit == 0) break;
    name += unit;
  }
  const uint8_t* fields = bytes + kFieldsOffset;
  CFullTextIndexHeader read;
  read.name = CString(std::move(name));
  read.positionTableItem = static_cast<int32_t>(LoadLE32(fields));
  read.stringTableItem = static_cast<int32_t>(LoadLE32(fields + 4));
  read.postingsItem = static_cast<int32_t>(LoadLE32(fields + 8));
  // Offset 12 holds the -1 and is skipped.
  read.runningTotal = static_cast<int32_t>(LoadLE32(fields + 16));
  read.flags = LoadLE32(fields + 20);
  if (read.runningTotal < 0) return false;
  *header = std::move(read);
  return true;
}
