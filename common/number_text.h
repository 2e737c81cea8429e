// Ints and int pairs as the decimal texts of requests, replies and settings.
// All functions are pure; any thread may call them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/cstring.h"

// The decimal text of value ("%d").
CString IntToText(int32_t value);

// The int read from the start of text as "%d" reads it (white space, optional sign,
// digits; anything behind them is ignored); 0 when no number is there. A number beyond
// the int32 range gives INT32_MIN or INT32_MAX.
int32_t TextToInt(const CString& text);

// Appends value as "%08x" writes it: eight lower-case hex digits (file names of the store).
void AppendHex8(std::u16string* text, uint32_t value);

// "%d,%d" of a and b.
CString PairToText(int32_t a, int32_t b);

// The two ints read as "%d,%d"; both 0 unless two numbers are read.
std::pair<int32_t, int32_t> TextToPair(const CString& text);

// True when text is exactly the canonical decimal form of an int (IntToText of
// TextToInt gives it back: no sign on a positive value, no leading zeros, no blanks, no
// "-0", nothing beyond the int32 range) and minValue <= value <= maxValue.
bool IsIntInRange(const CString& text, int32_t minValue, int32_t maxValue);
