// How a dragged rectangle selects: anew, or extending the selection (the Control key held at
// the press), with the numbers the mouse tools have always kept. Pure values; any thread.
#pragma once

#include <cstdint>

enum class SelectionMode : int32_t {
  kReplace = 0,  // the rectangle's test sets every highlight
  kExtend = 1,   // a glyph already highlighted stays so
};
