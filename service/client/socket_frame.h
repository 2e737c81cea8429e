// The frames of the socket connection (docs/formats/socket_frame.md): a 32-byte request
// header enciphered in ECB blocks, a payload of typed fields of which only the first 8 bytes
// of every whole 64-byte chunk are enciphered, and a 12-byte plain reply header before a
// body in the payload format. Pure functions and value types; any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// Message ids of the request header.
inline constexpr uint32_t kMessageSendRequest = 1007;
inline constexpr uint32_t kMessageClearCache = 1008;
inline constexpr uint32_t kMessageNewCacheFile = 1009;
inline constexpr uint32_t kMessageWriteCacheFile = 1010;
inline constexpr uint32_t kMessageImportPackage = 1011;

// Field tags. Integer fields carry their value in the field header; text and byte fields
// carry data after it.
inline constexpr uint32_t kTagTransferNumber = 0x00020011;
inline constexpr uint32_t kTagFileKind = 0x00020021;
inline constexpr uint32_t kTagFileNumber = 0x00020041;
inline constexpr uint32_t kTagTargetNumber = 0x00020051;
inline constexpr uint32_t kTagPieceIndex = 0x00020061;
inline constexpr uint32_t kTagData = 0x000C0104;
inline constexpr uint32_t kTagRequestText = 0x000C0802;
inline constexpr uint32_t kTagContentType = 0x000C0A02;
inline constexpr uint32_t kTagTickCount = 0x000C0C01;

inline constexpr uint32_t kFrameMagic = 0xFFFF0060;
inline constexpr int kFrameHeaderSize = 32;
inline constexpr int kReplyHeaderSize = 12;
inline constexpr int kPacketHeaderSize = 8;
inline constexpr int kPacketFieldHeaderSize = 12;
// The largest payload a request frame may carry: the frame's length must fit an int.
inline constexpr size_t kMaxRequestPayload = 0x7FFFFFFF - kFrameHeaderSize;

// The bytes of one payload, request frame or reply body.
class CPacketBuffer {
 public:
  CPacketBuffer() = default;
  explicit CPacketBuffer(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}

  BYTE* data() { return m_bytes.data(); }
  const BYTE* data() const { return m_bytes.data(); }
  size_t size() const { return m_bytes.size(); }
  bool empty() const { return m_bytes.empty(); }
  std::vector<BYTE>& bytes() { return m_bytes; }
  const std::vector<BYTE>& bytes() const { return m_bytes; }

 private:
  std::vector<BYTE> m_bytes;
};

// Builds a payload: the header {count 0, total 8}, then each Add appends one field and
// updates the count and the total. Not thread-safe.
class CPacketWriter {
 public:
  CPacketWriter();

  // Each returns true; false, with the payload unchanged and the writer marked failed,
  // when the field would take the payload past kMaxRequestPayload (or n is negative, or
  // bytes is null with n > 0).
  bool AddInt(uint32_t tag, int32_t value);
  // The text as UTF-16LE followed by one NUL unit (n = 2 * characters + 2).
  bool AddText(uint32_t tag, const CString& text);
  bool AddBytes(uint32_t tag, const BYTE* bytes, int n);

  // False once an Add has failed.
  bool ok() const { return m_ok; }
  const CPacketBuffer& Buffer() const { return m_buffer; }

 private:
  bool AddField(uint32_t tag, int32_t value, const BYTE* data, size_t n, bool utf16Text, const char16_t* text);

  CPacketBuffer m_buffer;
  bool m_ok = true;
};

// One field as the readers see it: data points into the body.
struct CPacketField {
  uint32_t tag = 0;
  uint32_t length = 0;  // data bytes
  int32_t value = 0;
  const BYTE* data = nullptr;
};

// The readers walk the fields of a payload held in the first n bytes of body from offset
// 8: at most the header's field count of them, none reaching beyond the header's total
// length or n. A field whose data would cross that limit ends the walk. Nothing outside
// the n bytes is read.

// The first field with tag; false when there is none within the limits above.
bool FindPacketField(const BYTE* body, size_t n, uint32_t tag, CPacketField* field);

// The first field with tag read as an integer (its value word). False, *value untouched,
// when missing.
bool ReadPacketInt(const BYTE* body, size_t n, uint32_t tag, int32_t* value);
// The first field with tag read as UTF-16LE text: at most length / 2 units, ending at the
// first NUL. False, *text untouched, when missing or when its length is odd.
bool ReadPacketText(const BYTE* body, size_t n, uint32_t tag, CString* text);
// The first field with tag as bytes: *data points into body, *length counts them. False,
// outs untouched, when missing.
bool ReadPacketBytes(const BYTE* body, size_t n, uint32_t tag, const BYTE** data, uint32_t* length);

// True when the first n bytes of body hold a whole payload: its total length counts at
// least its 8-byte head and at most the n bytes, and every field the readers walk lies
// within that total. More fields than the count, or bytes after the total, are allowed.
bool IsWholePacket(const BYTE* body, size_t n);

// A canonical dump of what the readers see, for tests and fuzzing: "count=C total=T" and
// then, per field, " [tag n value]" with the tag in 8 hex digits, ending " end" when the
// walk ends at the count, or at the total between two fields, and " cut" when the bytes
// end before the total or a field crosses the limit. "short" for fewer than 8 bytes.
CString DescribePacket(const BYTE* body, size_t n);

// The request header before enciphering.
struct CRequestHeader {
  uint32_t messageId = 0;
  int32_t userId = -1;
  uint32_t payloadLength = 0;
  uint32_t checksum = 0;
};

// The whole request frame in *frame: the 32 header bytes (magic, 1, 0, message id, user
// id, payload length, checksum of the plain payload, 0) enciphered with EncryptBlocks,
// then the payload (none when null) enciphered with EncryptChunks64, both under the
// 16-byte key. False, *frame left empty, when key is null or the payload is larger than
// kMaxRequestPayload.
bool BuildRequestFrame(uint32_t messageId, int32_t userId, const CPacketBuffer* payload, const BYTE* key,
                       CPacketBuffer* frame);

// The header fields of an enciphered request header (the peer's side; tests and fuzzing).
// False when key is null or the magic or the version word is wrong.
bool ParseRequestHeader(const BYTE* header, const BYTE* key, CRequestHeader* out);

// The plain reply header: status (signed) and the body length.
struct CReplyHeader {
  int32_t status = 0;
  uint32_t bodyLength = 0;
};

// Reads the 12 header bytes (the first word is not read).
CReplyHeader ParseReplyHeader(const BYTE* header);

// True for the messages whose success reply carries fields that the client reads (1007 to
// 1009): a success of theirs without a body answers nothing.
bool ReplyCarriesFields(uint32_t messageId);

// Deciphers a received body in place with DecryptChunks64. False when key is null or the
// body is longer than an int can count (nothing changed then).
bool DecipherReplyBody(CPacketBuffer* body, const BYTE* key);
