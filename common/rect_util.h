// Rectangle helpers of the page model. A rectangle whose four coordinates are all -10000 is
// unset: it has no bounds yet.
#pragma once

#include <cstdint>

#include "platform/types.h"

constexpr int32_t kUnsetRectCoordinate = -10000;
constexpr RECT kUnsetRect{kUnsetRectCoordinate, kUnsetRectCoordinate, kUnsetRectCoordinate, kUnsetRectCoordinate};

// True when all four coordinates are -10000.
bool IsRectUnset(int32_t left, int32_t top, int32_t right, int32_t bottom);
bool IsRectUnset(const RECT& rect);
// True when a and b, each widened by 1 on every side, overlap or meet.
bool RectsTouch(const RECT& a, const RECT& b);
// Stores in *out b when a is unset, else a when b is unset, else the smallest rectangle holding
// both; returns out.
RECT* UnionRects(RECT* out, const RECT& a, const RECT& b);
