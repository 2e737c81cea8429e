// The plain names the XML scans read themselves: ASCII letters and "_" first, then ASCII letters,
// digits and "_.-". What else a name may hold they leave to the parse.
#pragma once

#include <array>

namespace orvi::xml {

constexpr bool IsAsciiNameStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// The end of the plain name that starts at at, or at itself when none does.
inline const char16_t* SkipAsciiName(const char16_t* at, const char16_t* end) {
  static constexpr std::array<bool, 128> kNameUnits = [] {
    std::array<bool, 128> units{};
    for (char16_t c = 0; c < 128; ++c) {
      units[c] = IsAsciiNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    }
    return units;
  }();
  if (at == end || !IsAsciiNameStart(*at)) return at;
  while (at < end && *at < 128 && kNameUnits[*at]) ++at;
  return at;
}

}  // namespace orvi::xml
