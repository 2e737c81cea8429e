// What a selection by a dragged rectangle looks for, handed to the elements by value: the mouse
// tool fills it from its state, so the page tree does not depend on its controller.
#pragma once

#include "page/element_type.h"

struct CSelectionCriteria {
  ElementType targetType = kElementPlain;  // the element type that is selected
  bool extending = false;                  // Control was down at the press: highlighted glyphs stay so
  bool useA = true;                        // the rectangles of arrangement A, else B
};
