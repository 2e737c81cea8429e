// The modes of the mouse tools (CreatePageTool), with the numbers the views, the frame and the
// page have always given them; the views use kToolSelect, kToolMagnifier and kToolPlaceBookmark.
// Pure values; any thread may use them.
#pragma once

#include <cstdint>

enum ToolMode : int32_t {
  kToolNone = 0,  // a tab without a page view has no tool
  kToolSelect = 3,
  kToolMagnifier = 6,
  kToolSelectAlso = 8,
  kToolPlaceBookmark = 12,
  kToolPickGlyph = 28,
};
