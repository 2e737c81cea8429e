/*
 * Decodes reply bodies as UTF-8 for one content type and as UTF-16LE for the rest, null or empty
 * input giving an empty text.
 */
#include "service/client/reply_text.h"

#include <cstring>
#include <string_view>

#include "platform/byte_order.h"

CString ReplyBytesToText(const BYTE* buffer, int length) {
  if (!buffer || length <= 0) return CString();
  return CString(orvi::LoadUtf16LEToZero(buffer, static_cast<size_t>(length / 2)));
}

CString ReplyBodyToText(const CString& contentType, const BYTE* buffer, int length) {
  if (contentType.CompareNoCase(u"text/xml-utf8") != 0) return ReplyBytesToText(buffer, length);
  if (!buffer || length <= 0) return CString();
  const char* bytes = reinterpret_cast<const char*>(buffer);
  // The search is bounded by length, so a body without a zero byte is taken whole: "ab" plus a
  // zero gives n = 2.
  const void* zero = std::memchr(bytes, 0, static_cast<size_t>(length));
  const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : static_cast<size_t>(length);
  return CString::FromUtf8(std::string_view(bytes, n));
}

CString StripByteOrderMark(const CString& text) { return (!text.IsEmpty() && text[0] == 0xFEFF) ? text.Mid(1) : text; }
