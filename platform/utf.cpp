#include "platform/utf.h"

#include <algorithm>

namespace orvi {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes cp at out and answers the end of what it wrote: one unit, or two for a pair.
char16_t* PutUtf16(char16_t* out, char32_t cp) {
  if (cp < 0x10000) {
    *out++ = static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
  return out;
}

// Writes cp at out and answers the end of what it wrote: at most four bytes.
char* PutUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  // A unit a byte at most (every sequence, and every byte replaced, gives no more units than it
  // has bytes): written in place, then cut.
  std::u16string out(text.size(), u'\0');
  char16_t* end = out.data();
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      *end++ = c;
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    char32_t min;
    if (c == 0xC0 || c == 0xC1 || c > 0xF4) {
      end = PutUtf16(end, kReplacement);
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      end = PutUtf16(end, kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= n || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      end = PutUtf16(end, kReplacement);
      i = ok ? j : std::max(j, i + 1);
      continue;
    }
    end = PutUtf16(end, cp);
    i = j;
  }
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  // Three bytes a unit at most (a pair gives four for two units): written in place, then cut.
  std::string out(text.size() * 3, '\0');
  char* end = out.data();
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u < 0x80) {
      *end++ = static_cast<char>(u);
    } else if (IsHighSurrogateUnit(u) && i + 1 < text.size() && IsLowSurrogateUnit(text[i + 1])) {
      end = PutUtf8(end, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogateUnit(u) || IsLowSurrogateUnit(u)) {
      end = PutUtf8(end, kReplacement);
    } else {
      end = PutUtf8(end, u);
    }
  }
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

}  // namespace orvi
