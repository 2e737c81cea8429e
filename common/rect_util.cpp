/*
 * Tests, compares and merges rectangles, with the all -10000 rectangle standing for no bounds yet.
 */
#include "common/rect_util.h"

#include <algorithm>
#include <cassert>

bool IsRectUnset(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return left == kUnsetRectCoordinate && top == kUnsetRectCoordinate && right == kUnsetRectCoordinate &&
         bottom == kUnsetRectCoordinate;
}

bool IsRectUnset(const RECT& rect) { return IsRectUnset(rect.left, rect.top, rect.right, rect.bottom); }

bool RectsTouch(const RECT& a, const RECT& b) {
  // Widened by 1 on both sides, so compare with a margin of 2, in 64 bits against overflow.
  const int64_t margin = 2;
  // Right edge 10 and left edge 12 touch, as 10 + 2 >= 12; a left edge of 13 does not.
  return int64_t{std::min(a.right, b.right)} + margin >= std::max(a.left, b.left) &&
         int64_t{std::min(a.bottom, b.bottom)} + margin >= std::max(a.top, b.top);
}

RECT* UnionRects(RECT* out, const RECT& a, const RECT& b) {
  assert(out != nullptr);
  // Without these two cases the -10000 corner would be merged as a real point and stretch the
  // result.
  if (IsRectUnset(a)) {
    *out = b;
  } else if (IsRectUnset(b)) {
    *out = a;
  } else {
    *out = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
  }
  return out;
}
