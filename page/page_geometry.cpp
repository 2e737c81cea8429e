/*
 * Computes coordinates in 64 bits and clamps before narrowing to int32, so sums stop at the page
 * limit instead of wrapping.
 */
#include "page/page_geometry.h"

#include <algorithm>
#include <limits>

int32_t SaturateToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t ClampToPage(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, -kMaxPageCoordinate, kMaxPageCoordinate));
}

RECT ClampedToPage(const RECT& rect) {
  return RECT{ClampToPage(rect.left), ClampToPage(rect.top), ClampToPage(rect.right), ClampToPage(rect.bottom)};
}

RECT NormalizedRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return ClampedToPage(
      RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
}

// Edges clamp separately, so a move past the limit shrinks the rectangle: 0 to kMaxPageCoordinate
// - 5 moved by 10 loses 5 of its width.
RECT ShiftedRect(const RECT& rect, int64_t dx, int64_t dy) {
  return RECT{ClampToPage(rect.left + dx), ClampToPage(rect.top + dy), ClampToPage(rect.right + dx),
              ClampToPage(rect.bottom + dy)};
}

// A negative `by` beyond half the width crosses the edges: 0 to 10 with -6 gives 6 to 4.
RECT InflatedRect(const RECT& rect, int32_t by) {
  return RECT{ClampToPage(int64_t{rect.left} - by), ClampToPage(int64_t{rect.top} - by),
              ClampToPage(int64_t{rect.right} + by), ClampToPage(int64_t{rect.bottom} + by)};
}

// The strict comparisons make a rectangle of zero width or height meet nothing, even inside the
// other.
bool RectsIntersect(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool RectContainsPoint(const RECT& rect, int32_t x, int32_t y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}
