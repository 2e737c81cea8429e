/*
 * Tests characters that would break a request's pairs or a location.
 */
#include "ui/search/request_text.h"

#include <algorithm>

bool IsSafeRequestValue(std::u16string_view text) {
  return std::none_of(text.begin(), text.end(), [](char16_t unit) {
    return unit == u'@' || unit == u'~' || unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
  });
}

bool IsSafeDoi(std::u16string_view doi) {
  // An empty text passes IsSafeRequestValue, since none_of holds for an empty range, so emptiness
  // is tested separately.
  return !doi.empty() && IsSafeRequestValue(doi) && doi.find_first_of(u"/:#") == std::u16string_view::npos;
}
