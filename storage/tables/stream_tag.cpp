/*
 * Converts tags between UTF-16 text and a zero-filled 32-byte field, and reads or writes that
 * field at the start of a stream.
 */
#include "storage/tables/stream_tag.h"

#include <cstring>

#include "platform/byte_order.h"
#include "platform/cstring.h"

void EncodeStreamTag(std::u16string_view tag, uint8_t* out) {
  std::memset(out, 0, STREAM_TAG_BYTES);
  // Copies at most 15 units, so the last of the 16 stays zero from the memset and ends the text; a
  // longer tag is cut.
  orvi::StoreUtf16LE(out, tag.substr(0, STREAM_TAG_BYTES / 2 - 1));
}

bool StreamTagMatches(const uint8_t* in, std::u16string_view tag, bool ignoreCase) {
  const CString stored(orvi::LoadUtf16LEToZero(in, STREAM_TAG_BYTES / 2));
  return ignoreCase ? stored.CompareNoCase(tag) == 0 : stored.Compare(tag) == 0;
}

bool WriteStreamTag(CStream* stream, std::u16string_view tag) {
  uint8_t bytes[STREAM_TAG_BYTES];
  EncodeStreamTag(tag, bytes);
  return stream->WriteAt(0, bytes, STREAM_TAG_BYTES) == STREAM_TAG_BYTES;
}

bool StreamBeginsWithTag(CStream* stream, std::u16string_view tag) {
  uint8_t bytes[STREAM_TAG_BYTES];
  return stream->GetSize() >= STREAM_TAG_BYTES && stream->ReadAt(0, bytes, STREAM_TAG_BYTES) == STREAM_TAG_BYTES &&
         StreamTagMatches(bytes, tag, true);
}
