/*
 * Builds and reads the payloads and frames of the socket connection. The writer keeps its buffer a
 * complete payload after each successful Add by rewriting the count and total in its first 8
 * bytes, so it can be framed at any point. The readers, the whole-payload check and the dump share
 * one bounded walk and differ in the visitor they pass. A request is written first and framed
 * afterwards, with the checksum taken before enciphering; a received body has to pass through
 * DecipherReplyBody before it is read.
 */
#include "service/client/socket_frame.h"

#include <climits>
#include <cstring>

#include "common/cast128.h"
#include "common/text_hash.h"
#include "platform/byte_order.h"

namespace {

// kLimit: the walk ended at the field count, or at the total length between two fields (or
// visit stopped it); kCut: at the end of the bytes before the total, or at a field that
// crosses the limit.
enum class WalkEnd { kLimit, kCut };

// Visits the fields as the readers see them.
template <typename Visit>
WalkEnd WalkFields(const BYTE* body, size_t n, Visit visit) {
  if (!body || n < static_cast<size_t>(kPacketHeaderSize)) return WalkEnd::kCut;
  const uint32_t count = orvi::LoadLE32(body);
  const size_t total = orvi::LoadLE32(body + 4);
  // The smaller of the claimed and the received length bounds the walk: a total of 4096 over 24
  // received bytes gives 24.
  const size_t limit = total < n ? total : n;
  size_t offset = kPacketHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    // Reaching the limit exactly between two fields is a regular end only if the total lies within
    // the n bytes. This test also keeps limit - offset below from wrapping.
    if (offset >= limit) return total <= n ? WalkEnd::kLimit : WalkEnd::kCut;
    if (limit - offset < static_cast<size_t>(kPacketFieldHeaderSize)) return WalkEnd::kCut;
    CPacketField field;
    field.tag = orvi::LoadLE32(body + offset);
    field.length = orvi::LoadLE32(body + offset + 4);
    field.value = static_cast<int32_t>(orvi::LoadLE32(body + offset + 8));
    const size_t dataOffset = offset + kPacketFieldHeaderSize;
    // The length is compared with the room left, not added to the offset, so 0xFFFFFFFF cannot
    // wrap the sum where size_t has 32 bits.
    if (limit - dataOffset < field.length) return WalkEnd::kCut;
    field.data = body + dataOffset;
    if (!visit(field)) return WalkEnd::kLimit;
    offset = dataOffset + field.length;
  }
  return WalkEnd::kLimit;
}

}  // namespace

CPacketWriter::CPacketWriter() {
  std::vector<BYTE>& bytes = m_buffer.bytes();
  // The total counts these 8 bytes themselves, so a writer without fields already holds a whole
  // payload.
  orvi::AppendLE32(&bytes, 0);
  orvi::AppendLE32(&bytes, kPacketHeaderSize);
}

bool CPacketWriter::AddInt(uint32_t tag, int32_t value) { return AddField(tag, value, nullptr, 0, false, nullptr); }

bool CPacketWriter::AddText(uint32_t tag, const CString& text) {
  // Bytes, not characters: "ab" gives 6, and an empty text still gives 2 for its NUL.
  const size_t n = 2 * static_cast<size_t>(text.GetLength()) + 2;
  return AddField(tag, 1, nullptr, n, true, text.GetString());
}

bool CPacketWriter::AddBytes(uint32_t tag, const BYTE* bytes, int n) {
  // The sign is tested before the cast to size_t, which would turn -1 into a huge count. Null with
  // n = 0 passes and adds a field without data.
  if (n < 0 || (n > 0 && !bytes)) {
    m_ok = false;
    return false;
  }
  return AddField(tag, 1, bytes, static_cast<size_t>(n), false, nullptr);
}

bool CPacketWriter::AddField(uint32_t tag, int32_t value, const BYTE* data, size_t n, bool utf16Text,
                             const char16_t* text) {
  std::vector<BYTE>& bytes = m_buffer.bytes();
  // n is tested first so that the subtraction cannot wrap. A failed writer refuses later fields
  // too, so a caller can add several and check ok() once.
  if (!m_ok || n > kMaxRequestPayload || kMaxRequestPayload - n < bytes.size() + kPacketFieldHeaderSize) {
    m_ok = false;
    return false;
  }
  const size_t start = bytes.size();
  bytes.resize(start + kPacketFieldHeaderSize + n);
  // Taken after the resize, which may move the storage.
  BYTE* p = bytes.data() + start;
  orvi::StoreLE32(p, tag);
  orvi::StoreLE32(p + 4, static_cast<uint32_t>(n));
  orvi::StoreLE32(p + 8, static_cast<uint32_t>(value));
  p += kPacketFieldHeaderSize;
  if (utf16Text) {
    // Undoes the sum in AddText: n = 6 gives 2 units, and the last two bytes are left for the NUL.
    const size_t units = n / 2 - 1;
    for (size_t i = 0; i < units; ++i) {
      orvi::StoreLE16(p + 2 * i, text[i]);
    }
    p[2 * units] = 0;
    p[2 * units + 1] = 0;
  } else if (n > 0) {
    std::memcpy(p, data, n);
  }
  orvi::StoreLE32(bytes.data(), orvi::LoadLE32(bytes.data()) + 1);
  orvi::StoreLE32(bytes.data() + 4, static_cast<uint32_t>(bytes.size()));
  return true;
}

// Stops at the first match, so later fields with the same tag are not seen. The data pointer in
// *field is good only while body lives.
bool FindPacketField(const BYTE* body, size_t n, uint32_t tag, CPacketField* field) {
  bool found = false;
  WalkFields(body, n, [&](const CPacketField& f) {
    if (f.tag != tag) return true;
    *field = f;
    found = true;
    return false;
  });
  return found;
}

bool ReadPacketInt(const BYTE* body, size_t n, uint32_t tag, int32_t* value) {
  CPacketField field;
  if (!FindPacketField(body, n, tag, &field)) return false;
  *value = field.value;
  return true;
}

bool ReadPacketText(const BYTE* body, size_t n, uint32_t tag, CString* text) {
  CPacketField field;
  // Only the first match counts: an odd length there fails even when a later field with the tag
  // has an even one.
  if (!FindPacketField(body, n, tag, &field) || field.length % 2 != 0) return false;
  std::u16string units;
  for (uint32_t i = 0; i < field.length / 2; ++i) {
    const char16_t u = orvi::LoadLE16(field.data + 2 * i);
    if (u == 0) break;
    units.push_back(u);
  }
  *text = CString(std::move(units));
  return true;
}

bool ReadPacketBytes(const BYTE* body, size_t n, uint32_t tag, const BYTE** data, uint32_t* length) {
  CPacketField field;
  if (!FindPacketField(body, n, tag, &field)) return false;
  *data = field.data;
  *length = field.length;
  return true;
}

bool IsWholePacket(const BYTE* body, size_t n) {
  if (!body || n < static_cast<size_t>(kPacketHeaderSize)) return false;
  const size_t total = orvi::LoadLE32(body + 4);
  // The walk alone would pass a total of 4, because its start offset of 8 already lies beyond that
  // limit and it reports kLimit.
  if (total < static_cast<size_t>(kPacketHeaderSize) || total > n) return false;
  return WalkFields(body, n, [](const CPacketField&) { return true; }) == WalkEnd::kLimit;
}

CString DescribePacket(const BYTE* body, size_t n) {
  if (!body || n < static_cast<size_t>(kPacketHeaderSize)) return u"short";
  CString out = FormatText(u"count=%u total=%u", orvi::LoadLE32(body), orvi::LoadLE32(body + 4));
  const WalkEnd end = WalkFields(body, n, [&](const CPacketField& f) {
    out += FormatText(u" [%08X %u %d]", f.tag, f.length, f.value);
    return true;
  });
  out += end == WalkEnd::kLimit ? u" end" : u" cut";
  return out;
}

bool BuildRequestFrame(uint32_t messageId, int32_t userId, const CPacketBuffer* payload, const BYTE* key,
                       CPacketBuffer* frame) {
  // Cleared before the checks so that a refusal leaves no earlier frame behind. The payload must
  // be another buffer, as its size is read after this.
  frame->bytes().clear();
  const size_t payloadLength = payload ? payload->size() : 0;
  if (!key || payloadLength > kMaxRequestPayload) return false;
  std::vector<BYTE>& bytes = frame->bytes();
  bytes.assign(kFrameHeaderSize + payloadLength, 0);
  const uint32_t words[8] = {kFrameMagic,
                             1,
                             0,
                             messageId,
                             static_cast<uint32_t>(userId),
                             static_cast<uint32_t>(payloadLength),
                             payloadLength ? ComputeChecksum(payload->data(), static_cast<int32_t>(payloadLength)) : 0,
                             0};
  for (int i = 0; i < 8; ++i) orvi::StoreLE32(bytes.data() + 4 * i, words[i]);
  if (payloadLength) std::memcpy(bytes.data() + kFrameHeaderSize, payload->data(), payloadLength);
  // Header and payload are enciphered apart, so the 64-byte chunks count from the payload's first
  // byte, not the frame's.
  EncryptBlocks(bytes.data(), kFrameHeaderSize, key);
  EncryptChunks64(bytes.data() + kFrameHeaderSize, static_cast<int>(payloadLength), key);
  return true;
}

bool ParseRequestHeader(const BYTE* header, const BYTE* key, CRequestHeader* out) {
  if (!header || !key) return false;
  BYTE plain[kFrameHeaderSize];
  // Works on a copy, so the caller's header stays enciphered; 32 bytes must be readable.
  std::memcpy(plain, header, kFrameHeaderSize);
  DecryptBlocks(plain, kFrameHeaderSize, key);
  if (orvi::LoadLE32(plain) != kFrameMagic || orvi::LoadLE32(plain + 4) != 1) return false;
  out->messageId = orvi::LoadLE32(plain + 12);
  out->userId = static_cast<int32_t>(orvi::LoadLE32(plain + 16));
  out->payloadLength = orvi::LoadLE32(plain + 20);
  out->checksum = orvi::LoadLE32(plain + 24);
  return true;
}

CReplyHeader ParseReplyHeader(const BYTE* header) {
  CReplyHeader reply;
  reply.status = static_cast<int32_t>(orvi::LoadLE32(header + 4));
  reply.bodyLength = orvi::LoadLE32(header + 8);
  return reply;
}

bool ReplyCarriesFields(uint32_t messageId) {
  return messageId == kMessageSendRequest || messageId == kMessageClearCache || messageId == kMessageNewCacheFile;
}

bool DecipherReplyBody(CPacketBuffer* body, const BYTE* key) {
  // Tested ahead of the empty case, so a null key fails for an empty body as well. The size limit
  // keeps the cast to int exact.
  if (!key || body->size() > static_cast<size_t>(INT_MAX)) return false;
  if (body->empty()) return true;
  return DecryptChunks64(body->data(), static_cast<int>(body->size()), key);
}
