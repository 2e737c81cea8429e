// The tokenisers of lists inside request values and settings.
// Pure functions; any thread may call them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"

// Splits text at the first occurrence of separator: true, with *left the part before it
// and *right the part after it. When the separator does not occur (or is empty): false,
// *left the whole text and *right empty.
bool SplitAtFirst(const CString& text, const CString& separator, CString* left, CString* right);

// The pieces of text between separators, tested in this order:
//  1. the separator alone gives two empty texts;
//  2. a leading separator gives one empty text followed by the split of the rest;
//  3. a trailing separator that is the only one gives the split of the text before it
//     followed by one empty text;
//  4. otherwise the pieces trimmed of blank, U+3000, TAB, CR and LF, the empty ones left out.
// So 'a,,b' and 'a,b,' give ['a', 'b'], ',a' gives ['', 'a'] and '' gives [].
std::vector<CString> SplitText(const CString& text, char16_t separator);

// The numbers of the pieces between separators: each piece is trimmed of blank, U+3000,
// CR and LF and read as "%d"; a piece is kept when its number is not 0 or the piece is
// exactly "0" (so '00', 'x', '-0' and empty pieces are dropped).
std::vector<int32_t> SplitToInts(const CString& text, char16_t separator);
