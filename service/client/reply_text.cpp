#include "service/client/reply_text.h"

#include <cstring>
#include <string_view>

CString ReplyBytesToText(const BYTE* buffer, int length) {
  if (!buffer || length <= 0) return CString();
  const int units = length / 2;
  std::u16string text;
  text.reserve(static_cast<size_t>(units));
  for (int i = 0; i < units; ++i) {
    const char16_t u = static_cast<char16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8));
    if (u == 0) break;
    text.push_back(u);
  }
  return CString(std::move(text));
}

CString ReplyBodyToText(const CString& contentType, const BYTE* buffer, int length) {
  if (contentType.CompareNoCase(u"text/xml-utf8") != 0) return ReplyBytesToText(buffer, length);
  if (!buffer || length <= 0) return CString();
  const char* bytes = reinterpret_cast<const char*>(buffer);
  const void* zero = std::memchr(bytes, 0, static_cast<size_t>(length));
  const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : static_cast<size_t>(length);
  return CString::FromUtf8(std::string_view(bytes, n));
}

CString StripByteOrderMark(const CString& text) {
  return (!text.IsEmpty() && text[0] == 0xFEFF) ? text.Mid(1) : text;
}
