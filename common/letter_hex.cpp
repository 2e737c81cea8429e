/*
 * Codes each UTF-16 unit as letters and back in one pass. The case of a group's first letter tells
 * the decoder its length, two for a capital and four for a small letter, so no separators are
 * needed.
 */
#include "common/letter_hex.h"

#include <string>

CString EncodeLetterHex(const CString& text) {
  std::u16string out;
  // Four letters is the most a unit can take, so the string never has to grow.
  out.reserve(text.view().size() * 4);
  for (char16_t u : text.view()) {
    if (u <= 0x100) {
      out += static_cast<char16_t>(u'A' + (u >> 4));
      out += static_cast<char16_t>(u'A' + (u & 15));
    } else {
      for (int shift = 12; shift >= 0; shift -= 4) out += static_cast<char16_t>(u'a' + ((u >> shift) & 15));
    }
  }
  return CString(std::move(out));
}

CString DecodeLetterHex(std::u16string_view in) {
  std::u16string out;
  out.reserve(in.size() / 2);
  size_t i = 0;
  while (i < in.size()) {
    const char16_t c = in[i];
    // Unsigned 16-bit arithmetic gives the modulo-65536 sums for unchecked partners.
    if (c >= u'A' && c <= u'Z') {
      if (in.size() - i < 2) break;
      out += static_cast<char16_t>(16u * (c - u'A') + static_cast<char16_t>(in[i + 1] - u'A'));
      i += 2;
    } else if (c >= u'a' && c <= u'z') {
      // A short group ends decoding instead of being skipped: "eEB" gives nothing, although "EB"
      // alone would decode.
      if (in.size() - i < 4) break;
      uint32_t unit = 0;
      for (size_t k = 0; k < 4; ++k) unit = unit * 16u + static_cast<char16_t>(in[i + k] - u'a');
      out += static_cast<char16_t>(unit);
      i += 4;
    } else {
      ++i;
    }
  }
  return CString(std::move(out));
}
