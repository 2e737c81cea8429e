/*
 * Walks a format and a text side by side, with pos marking how much of the text is used. ScanInts
 * handles blanks and literals itself and hands each conversion to ReadNumber, which moves the same
 * pos. The first failure ends the loop, and the count and pos reached so far are still reported.
 */
#include "common/text_scan.h"

#include <algorithm>
#include <cassert>
#include <climits>

namespace orvi {

namespace {

int DigitValue(char16_t u, int base) {
  int v = -1;
  if (u >= u'0' && u <= u'9') v = u - u'0';
  else if (u >= u'a' && u <= u'f') v = u - u'a' + 10;
  else if (u >= u'A' && u <= u'F') v = u - u'A' + 10;
  // In base 10 the letter 'a' yields 10, which is not below the base and so ends the number.
  return v < base ? v : -1;
}

// One numeric conversion at text[pos]; advances pos past what it used.
bool ReadNumber(std::u16string_view text, size_t& pos, int base, size_t width, int32_t* value) {
  while (pos < text.size() && IsScanSpace(text[pos])) ++pos;
  // Comparing the width with the units left, instead of testing pos + width, keeps a huge width
  // from wrapping. Width 0 means no limit.
  const size_t end = (width == 0 || text.size() - pos < width) ? text.size() : pos + width;
  bool negative = false;
  if (pos < end && (text[pos] == u'+' || text[pos] == u'-')) {
    negative = text[pos] == u'-';
    ++pos;
  }
  // Accumulate the magnitude in 64 bits and stop growing once it is past the int32 range.
  int64_t magnitude = 0;
  bool any = false;
  for (int d; pos < end && (d = DigitValue(text[pos], base)) >= 0; ++pos) {
    any = true;
    // The magnitude grows only while it is at most 2^31, so one more hexadecimal digit stays far
    // inside 64 bits. Later digits are still consumed, and the clamp then saturates the value.
    if (magnitude <= static_cast<int64_t>(INT32_MAX) + 1) magnitude = magnitude * base + d;
  }
  // pos stays behind any white space and sign already passed, so "-" fails with one unit used.
  if (!any) return false;
  const int64_t signedValue = negative ? -magnitude : magnitude;
  *value = static_cast<int32_t>(std::clamp<int64_t>(signedValue, INT32_MIN, INT32_MAX));
  return true;
}

}  // namespace

bool IsScanSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

int ScanInts(std::u16string_view text, std::u16string_view format, int32_t* values, int capacity, size_t* consumed) {
  size_t pos = 0;
  int count = 0;
  for (size_t f = 0; f < format.size(); ++f) {
    const char16_t unit = format[f];
    if (IsScanSpace(unit)) {
      while (pos < text.size() && IsScanSpace(text[pos])) ++pos;
      continue;
    }
    if (unit != u'%') {
      if (pos >= text.size() || text[pos] != unit) break;
      ++pos;
      continue;
    }
    size_t width = 0;
    while (f + 1 < format.size() && format[f + 1] >= u'0' && format[f + 1] <= u'9') {
      width = width * 10 + (format[++f] - u'0');
    }
    if (f + 1 >= format.size()) break;
    const char16_t conversion = format[++f];
    const int base = conversion == u'd' ? 10 : (conversion == u'x' || conversion == u'X') ? 16 : 0;
    assert(base != 0 && "ScanInts: unsupported conversion");
    // The base is tested again because assert vanishes under NDEBUG. Testing capacity before
    // ReadNumber leaves both values and pos untouched by a conversion that has no room.
    if (base == 0 || count >= capacity) break;
    int32_t value = 0;
    if (!ReadNumber(text, pos, base, width, &value)) break;
    values[count++] = value;
  }
  if (consumed) *consumed = pos;
  return count;
}

}  // namespace orvi
