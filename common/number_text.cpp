/*
 * Turns ints and pairs into decimal text and back, reading through ScanInts. IsIntInRange checks
 * text by converting it both ways.
 */
#include "common/number_text.h"

#include <charconv>

#include "common/text_scan.h"

CString IntToText(int32_t value) {
  // The longest int32 text, "-2147483648", has 11 characters.
  char buf[16];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  return CString(std::u16string(buf, end));
}

int32_t TextToInt(const CString& text) {
  int32_t value = 0;
  return orvi::ScanInts(text, u"%d", &value, 1) == 1 ? value : 0;
}

void AppendHex8(std::u16string* text, uint32_t value) {
  for (int shift = 28; shift >= 0; shift -= 4) *text += u"0123456789abcdef"[(value >> shift) & 0xF];
}

CString PairToText(int32_t a, int32_t b) { return IntToText(a) + u',' + IntToText(b); }

std::pair<int32_t, int32_t> TextToPair(const CString& text) {
  int32_t v[2] = {0, 0};
  if (orvi::ScanInts(text, u"%d,%d", v, 2) != 2) return {0, 0};
  return {v[0], v[1]};
}

bool IsIntInRange(const CString& text, int32_t minValue, int32_t maxValue) {
  const int32_t value = TextToInt(text);
  // The comparison refuses "007", which comes back as "7", and also "abc", whose fallback value 0
  // would otherwise pass as a number.
  return IntToText(value) == text && value >= minValue && value <= maxValue;
}
