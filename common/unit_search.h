// FindUnit and SameUnits: the search for one UTF-16 unit and the equality of two texts that
// the indexers make over every unit of every chapter, faster than the standard forms.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The offset of the first unit of text equal to unit at or after from; npos when there is none
// (from past the end included). Answers as std::u16string_view::find. Any thread may call it.
size_t FindUnit(std::u16string_view text, char16_t unit, size_t from = 0);

// True when a and b hold the same units: four units at a time as one 64-bit word (the last four
// overlapping the ones before), which costs a fraction of the unit-by-unit ordering compare that
// == on UTF-16 views makes, and for the short names the indexers compare, of a memcmp call. Any
// thread may call it.
inline bool SameUnits(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n < 4) {
    // The first, last and middle units cover up to three: no call to memcmp, as std::equal makes.
    return n == 0 || (a[0] == b[0] && a[n - 1] == b[n - 1] && a[n / 2] == b[n / 2]);
  }
  const auto fourUnits = [](const char16_t* at) {
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  for (size_t k = 0; k + 4 < n; k += 4) {
    if (fourUnits(a.data() + k) != fourUnits(b.data() + k)) return false;
  }
  return fourUnits(a.data() + n - 4) == fourUnits(b.data() + n - 4);
}
