// The mark line of a marked run drawn as a zigzag down the band (display units): strokes across
// its width, each going down by the width, from the top until the band's height is covered (the
// last may reach up to one width below the bottom). User-interface thread only.
#pragma once

#include <cstdint>

class CDC;

void DrawZigzag(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
