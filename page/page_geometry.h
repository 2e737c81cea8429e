// Rectangle arithmetic of the page model. Coordinates come from page XML, so sums saturate at the
// int32 range instead of overflowing.
#pragma once

#include <cstdint>

#include "platform/types.h"

int32_t SaturateToInt32(int64_t value);
// Left <= right and top <= bottom.
RECT NormalizedRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
RECT ShiftedRect(const RECT& rect, int64_t dx, int64_t dy);
// Grown by `by` on every side.
RECT InflatedRect(const RECT& rect, int32_t by);
// True when a and b share an area (edges alone do not count).
bool RectsIntersect(const RECT& a, const RECT& b);
// The right and bottom edges lie outside.
bool RectContainsPoint(const RECT& rect, int32_t x, int32_t y);
