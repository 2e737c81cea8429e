// FindUnit and SameUnits: the search for one UTF-16 unit and the equality of two texts that
// the indexers make over every unit of every chapter, faster than the standard forms.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// The offset of the first unit of text equal to unit at or after from; npos when there is none
// (from past the end included). Answers as std::u16string_view::find. Any thread may call it.
size_t FindUnit(std::u16string_view text, char16_t unit, size_t from = 0);

// True when a and b hold the same units: compared as bytes, which costs a fraction of the
// unit-by-unit ordering compare that == on UTF-16 views makes. Any thread may call it.
inline bool SameUnits(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
