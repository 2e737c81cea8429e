// Unicode code points over UTF-16 text. A code point above U+FFFF is the surrogate pair
// 0xD800 + ((cp - 0x10000) >> 10), 0xDC00 + (cp & 0x3FF). Pure functions; any thread may call them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cstring.h"

// True for U+DC00 to U+DFFF.
bool IsLowSurrogate(char16_t unit);

// The number of characters of the zero-terminated text: a unit in U+D800..U+DBFF counts
// together with the unit behind it as one (the partner is not checked), except that a
// high surrogate just before the terminator counts alone. 0 for null.
int CountCodePoints(const char16_t* text);
// The same over a counted text.
int CountCodePoints(std::u16string_view text);

// One unit for a code point 0..U+FFFF, a surrogate pair for U+10000..U+10FFFF, and
// U+FFFD for a value outside 0..U+10FFFF.
CString CodePointToText(int32_t codePoint);

// The first max units of text (all of a shorter one), one fewer when the cut would split a
// surrogate pair.
CString LeftWithoutSplitPair(const CString& text, int max);

// The code points of text: a high surrogate followed by a low one becomes
// 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); every other unit, a lone
// surrogate included, stands for itself.
std::vector<int32_t> TextToCodePoints(const CString& text);

// The text of the code points, each through CodePointToText.
CString CodePointsToText(const std::vector<int32_t>& codePoints);
