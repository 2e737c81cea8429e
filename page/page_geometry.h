// Rectangle arithmetic of the page model. Coordinates come from page XML, so every rectangle made
// here is clamped to what a page can hold, kMaxPageCoordinate either way, before any arithmetic
// of its own: a coordinate at the largest zoom (30), and the difference of two such, then stays
// inside int32, and so do the sums the arrangement and drawing make of them.
#pragma once

#include <cstdint>

#include "platform/types.h"

// 2^25 page units (pixels at zoom 1): a thousand times a 600-dpi A0 sheet, and 30 x 2 x 2^25 < 2^31.
constexpr int32_t kMaxPageCoordinate = 1 << 25;

int32_t SaturateToInt32(int64_t value);
// The value within -kMaxPageCoordinate to kMaxPageCoordinate.
int32_t ClampToPage(int64_t value);
// Each coordinate clamped so; the order of the edges is kept.
RECT ClampedToPage(const RECT& rect);
// Left <= right and top <= bottom, clamped to the page.
RECT NormalizedRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Moved, clamped to the page.
RECT ShiftedRect(const RECT& rect, int64_t dx, int64_t dy);
// Grown by `by` on every side, clamped to the page.
RECT InflatedRect(const RECT& rect, int32_t by);
// True when a and b share an area (edges alone do not count).
bool RectsIntersect(const RECT& a, const RECT& b);
// The right and bottom edges lie outside.
bool RectContainsPoint(const RECT& rect, int32_t x, int32_t y);
