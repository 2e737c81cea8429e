// Colours (COLORREF, 0x00BBGGRR) as six hexadecimal digits, red first.
// Pure functions; any thread may call them.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

// "%02X%02X%02X" of red, green and blue.
CString ColorToText(COLORREF color);

// The colour of "%02X%02X%02X" read as red, green and blue (either case of digits);
// 0 (black) unless all three are read.
COLORREF TextToColor(const CString& text);
