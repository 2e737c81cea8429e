/*
 * Converts between UTF-16 text and code points, and counts and cuts text with surrogate pairs in
 * mind.
 */
#include "common/code_points.h"

#include "platform/utf.h"

bool IsLowSurrogate(char16_t unit) { return orvi::IsLowSurrogateUnit(unit); }

int CountCodePoints(const char16_t* text) {
  if (text == nullptr) return 0;
  return CountCodePoints(std::u16string_view(text));
}

int CountCodePoints(std::u16string_view text) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    // A high surrogate followed by 'x' counts as 1 here, while TextToCodePoints makes 2 values of
    // it, so the two disagree on malformed text.
    i += (orvi::IsHighSurrogateUnit(text[i]) && i + 1 < text.size()) ? 2 : 1;
  }
  return count;
}

CString CodePointToText(int32_t codePoint) {
  if (codePoint < 0 || codePoint > 0x10FFFF) return CString(u'\uFFFD');
  if (codePoint <= 0xFFFF) return CString(static_cast<char16_t>(codePoint));
  const int32_t v = codePoint - 0x10000;
  // For U+20000, v is 0x10000, which gives 0xD800 + 0x40 = 0xD840 and 0xDC00 + 0 = 0xDC00.
  const char16_t pair[2] = {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
  return CString(std::u16string_view(pair, 2));
}

std::vector<int32_t> TextToCodePoints(const CString& text) {
  const std::u16string_view t = text.view();
  std::vector<int32_t> out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (orvi::IsHighSurrogateUnit(t[i]) && i + 1 < t.size() && orvi::IsLowSurrogateUnit(t[i + 1])) {
      out.push_back(0x10000 + ((t[i] - 0xD800) << 10) + (t[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(t[i]);
    }
  }
  return out;
}

CString CodePointsToText(const std::vector<int32_t>& codePoints) {
  CString out;
  for (int32_t cp : codePoints) out += CodePointToText(cp);
  return out;
}

CString LeftWithoutSplitPair(const CString& text, int max) {
  if (text.GetLength() <= max) return text;
  int cut = max;
  // text[cut] exists because the text is longer than max. With a pair at units 1 and 2 and max 2,
  // cut falls to 1.
  if (cut > 0 && orvi::IsHighSurrogateUnit(text[cut - 1]) && orvi::IsLowSurrogateUnit(text[cut])) --cut;
  return text.Left(cut);
}
