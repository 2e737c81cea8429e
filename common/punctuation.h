// Punctuation tests of vertical layout and the query tokenizer, and the two tables that
// turn punctuation between its vertical presentation forms and its horizontal forms.
// Pure functions; any thread may call them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/cstring.h"

// A table of 65536 entries, one per UTF-16 unit; entry 0 leaves the unit unchanged.
using CPunctMap = std::unique_ptr<uint16_t[]>;
constexpr int kPunctMapSize = 65536;

// True for U+3001, U+3002, U+FF0C, U+FF0E, U+FF61, U+FE35, U+FE36 and U+FE39..U+FE44.
bool IsVerticalPunct(char16_t unit);

// True for ( ) U+3001 U+3002 U+3008..U+300D U+3010 U+3011 U+3014 U+3015 U+FF01 U+FF08
// U+FF09 U+FF0C U+FF0E U+FF1A U+FF1B U+FF61.
bool IsBracketOrStop(char16_t unit);

namespace orvi::detail {

// One bit per UTF-16 unit, set for the units IsPunctuation names: the indexers ask it of every
// character they read.
inline constexpr std::array<uint64_t, 1024> kPunctuationBits = [] {
  std::array<uint64_t, 1024> bits{};
  auto set = [&bits](char16_t low, char16_t high) {
    for (uint32_t u = low; u <= high; ++u) bits[u >> 6] |= uint64_t{1} << (u & 63);
  };
  const char16_t ranges[][2] = {{0x0020, 0x002F}, {0x003A, 0x0040}, {0x007B, 0x007D}, {0x3000, 0x3002},
                                {0x3008, 0x3011}, {0xFF08, 0xFF0D}, {0xFF5B, 0xFF5D}};
  for (const auto& range : ranges) set(range[0], range[1]);
  for (const char16_t u : std::u16string_view(u"\t\\^_\u00B7\u2014\u2018\u2019\u201C\u201D\u226E\u226F"
                                              u"\uFF01\uFF03\uFF05\uFF0F\uFF1A\uFF1B\uFF1F\uFFE5")) {
    set(u, u);
  }
  return bits;
}();

}  // namespace orvi::detail

// True for exactly 68 units: TAB, U+0020..U+002F, U+003A..U+0040, U+005C, U+005E, U+005F,
// U+007B..U+007D, U+00B7, U+2014, U+2018, U+2019, U+201C, U+201D, U+226E, U+226F,
// U+3000..U+3002, U+3008..U+3011, U+FF01, U+FF03, U+FF05, U+FF08..U+FF0D, U+FF0F, U+FF1A,
// U+FF1B, U+FF1F, U+FF5B..U+FF5D and U+FFE5. '[', ']', '`', '~' and U+FF0E are not in it.
inline bool IsPunctuation(char16_t unit) {
  return ((orvi::detail::kPunctuationBits[unit >> 6] >> (unit & 63)) & 1) != 0;
}

// A new table from the vertical presentation forms of brackets, parentheses and the
// dash to their horizontal forms (15 entries; U+FE31 gives '-'). Owned by the caller.
CPunctMap BuildVerticalToHorizontalMap();

// A new table from horizontal quotation marks, brackets, parentheses and dashes to their
// vertical presentation forms (24 entries). Owned by the caller.
CPunctMap BuildHorizontalToVerticalMap();

// The text with every unit whose table entry is not 0 replaced by that entry; the text
// unchanged for a null table. table, when given, has kPunctMapSize entries.
CString MapCharsThroughTable(const uint16_t* table, const CString& text);
