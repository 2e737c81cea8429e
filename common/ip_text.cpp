/*
 * Converts IPv4 values to dotted text and back on top of ScanInts and FormatText. TextToIpChecked
 * uses IsIpText as a gate, and only text that passes reaches the lenient TextToIp.
 */
#include "common/ip_text.h"

#include "common/text_scan.h"

namespace {

bool ReadFour(const CString& text, int32_t v[4]) { return orvi::ScanInts(text, u"%d.%d.%d.%d", v, 4) == 4; }

}  // namespace

CString IpToText(uint32_t address) {
  return FormatText(u"%d.%d.%d.%d", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF);
}

uint32_t TextToIp(const CString& text) {
  int32_t v[4] = {0, 0, 0, 0};
  if (!ReadFour(text, v)) return 0;
  uint32_t value = 0;
  for (int32_t part : v) value = value * 256u + static_cast<uint32_t>(part);
  return value;
}

bool IsIpText(const CString& text) {
  int32_t v[4] = {0, 0, 0, 0};
  if (!ReadFour(text, v)) return false;
  for (int32_t part : v) {
    if (part < 0 || part > 255) return false;
  }
  return FormatText(u"%d.%d.%d.%d", v[0], v[1], v[2], v[3]) == text;
}

bool TextToIpChecked(const CString& text, uint32_t* address) {
  if (!IsIpText(text)) return false;
  *address = TextToIp(text);
  return true;
}
