// IPv4 addresses as dotted texts. The value is an unsigned 32-bit int whose most
// significant byte is the first number of the text. Pure functions; any thread may call them.
#pragma once

#include <cstdint>

#include "platform/cstring.h"

// "%d.%d.%d.%d" of the bytes from the most significant down.
CString IpToText(uint32_t address);

// ((a * 256 + b) * 256 + c) * 256 + d, modulo 2^32, of the four numbers read as
// "%d.%d.%d.%d"; 0 unless four are read. The numbers are not range-checked, so an
// oversized one carries into the next byte: use TextToIpChecked for outside text.
uint32_t TextToIp(const CString& text);

// True when text is four numbers 0..255 written exactly as "%d.%d.%d.%d" writes them
// (no leading zeros, blanks, signs or trailing units).
bool IsIpText(const CString& text);

// For text that passes IsIpText stores its value in *address and returns true;
// otherwise leaves *address unchanged and returns false.
bool TextToIpChecked(const CString& text, uint32_t* address);
