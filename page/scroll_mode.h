// How CPageHolder::ScrollToRect brings a rectangle into view, with the numbers the page views
// have always passed. Pure values; any thread may use them.
#pragma once

#include <cstdint>

// Modes of ScrollToRect: 4 centres the rectangle unless it is well inside; 0 and 3 put its right
// edge at the client area's right edge; every other mode scrolls by the least that shows it.
constexpr int32_t kScrollCentre = 4;
constexpr int32_t kScrollRightEdge = 3;
