// How a glyph's content is drawn when it is more than one plain character: text turned by a
// direction or several characters squeezed into one cell, and a main character with its
// components placed around it. Both make their own fonts and restore the one selected before.
// User-interface thread only.
#pragma once

#include "platform/cstring.h"
#include "platform/gui/gdi_types.h"

class CDC;

// Draws text from (x, y) in the cell (display units): "←", "↓" and "→" turn it by 90, 180 and
// 270 degrees from the matching corner; any other direction draws upright, several characters
// side by side at 1/n of the cell, and a "¶" or "↙" after the first character breaks them into
// two lines half a cell apart. One upright character of the BMP keeps the selected font; with
// centreAcross one upright character is centred across the cell by its advance (a column of
// vertical text).
void DrawRotatedText(CDC* dc, int32_t x, int32_t y, const RECT& cell, const CString& text, const CString& direction,
                     bool centreAcross = false);
// Draws the main text in the cell, shrunk by a sixth on each side where value places a
// component, and each piece of value (cut at its box-drawing position characters) without its
// first character in the box that character names beside the main text.
void ComposeGlyph(CDC* dc, int32_t x, int32_t y, const RECT& cell, const CString& text, const CString& value);
