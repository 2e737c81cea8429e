// The part of an element's rectangle under a point (CPageElement::GetEdgeCode) and the codes
// CPageRoot::GetHandleCodeAt adds beyond them, with the numbers the mouse tools have always
// used for them. Pure values; any thread may use them.
#pragma once

#include <cstdint>

enum HandleCode : int32_t {
  // Near one side, between the other two.
  kEdgeRight = 0,
  kEdgeTop = 1,
  kEdgeLeft = 2,
  kEdgeBottom = 3,
  // Near two sides.
  kCornerTopRight = 4,
  kCornerTopLeft = 5,
  kCornerBottomLeft = 6,
  kCornerBottomRight = 7,
  // Of the root only.
  kHandleInside = 9,  // inside the one selected element
  kHandleOther = 10,  // over another element of the type
  kHandleNone = 12,   // over no edge, or over nothing
};
