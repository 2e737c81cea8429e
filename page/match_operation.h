// Which match entry of a page CPageRoot::GetMatch moves to. A page load selects the entry of its
// operation: opening a location gives the first hit or the last, a printed page none. Pure
// values; any thread.
#pragma once

#include <cstdint>

enum class MatchOperation : int32_t {
  kNone = -1,  // moves nowhere: GetMatch gives null
  kPrevious = 0,
  kNext = 1,
  kFirst = 2,
  kLast = 3,
  kCurrent = 4,
};
