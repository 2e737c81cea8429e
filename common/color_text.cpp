/*
 * Converts a COLORREF to six hexadecimal digits and back, using the channel macros to put red
 * first.
 */
#include "common/color_text.h"

#include "common/text_scan.h"

CString ColorToText(COLORREF color) {
  return FormatText(u"%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF TextToColor(const CString& text) {
  int32_t v[3] = {0, 0, 0};
  if (orvi::ScanInts(text, u"%02X%02X%02X", v, 3) != 3) return 0;
  return RGB(v[0], v[1], v[2]);
}
