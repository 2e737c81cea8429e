// Letter-hex: the coding of free text inside request values (search expressions,
// passwords, condition and history texts). The peer decodes the same way.
//
// Every UTF-16 unit u <= 0x100 becomes two capitals 'A' + (u >> 4), 'A' + (u & 15);
// every larger unit four small letters 'a' + nibble, the most significant nibble first.
// So 'A' gives "EB", U+0100 gives "QA" and U+4E2D gives "eocn".
// Pure functions; any thread may call them.
#pragma once

#include <string_view>

#include "platform/cstring.h"

// The letter-hex form of text; only the letters A to Q and a to p occur in it.
CString EncodeLetterHex(const CString& text);

// The text of a letter-hex form. A capital 'A'..'Z' takes the unit behind it as its
// partner and a small 'a'..'z' the three units behind it, unchecked, each partner counted
// as (unit - letter base) modulo 65536; every other unit is skipped. A group cut short by
// the end of the text is dropped; nothing beyond the end is read. Decodes every output of
// EncodeLetterHex back to its input.
CString DecodeLetterHex(std::u16string_view text);
