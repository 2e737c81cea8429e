// Conversions between UTF-8 and UTF-16 at the edges that need UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace orvi {

// Decodes UTF-8; every malformed, overlong or surrogate sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Encodes UTF-16; a lone surrogate becomes U+FFFD. Pairs are kept whole.
std::string Utf16ToUtf8(std::u16string_view text);

inline bool IsHighSurrogateUnit(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogateUnit(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace orvi
