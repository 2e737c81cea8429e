// The type codes of the page elements (CPageElement::GetType), with the numbers the page model
// has always given them. Pure values; any thread may use them.
#pragma once

#include <cstdint>

enum ElementType : int32_t {
  kElementPlain = 0,
  kElementRoot = 1,
  kElementSheet = 2,
  kElementBlock = 3,
  // No element has this type: the collecting walker takes it to mean text blocks ("htext", "vtext").
  kElementTextBlocks = 4,
  kElementRow = 5,
  kElementSegment = 6,
  kElementGlyph = 7,
  kElementEmphasisMark = 10,
  kElementMarker = 11,
};
