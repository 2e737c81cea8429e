// Reading numbers out of text by a scanf-style format, with the C library's rules
// but exact and independent of the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvi {

// The white space that a conversion or a blank in the format skips: the C locale's
// isspace set (blank, TAB, LF, VT, FF, CR).
bool IsScanSpace(char16_t unit);

// Reads text by format as swscanf would, for the directives the system's formats use:
//  - "%d", "%Nd": white space, an optional sign, decimal digits;
//  - "%X", "%NX" (also "%x"): the same with hexadecimal digits of either case, no "0x" prefix;
//    N is the field width: at most N units are read after the white space, the sign included;
//  - a white-space unit of the format skips any amount of white space, also none;
//  - any other unit must be the next unit of the text.
// Stops at the first directive that does not match. A value beyond the int32 range is
// saturated to INT32_MIN or INT32_MAX. Stores the values read, in order, into values
// (at most capacity of them) and returns how many were read. When consumed is given it
// receives the number of units of text used. Any thread may call it.
int ScanInts(std::u16string_view text, std::u16string_view format, int32_t* values, int capacity,
             size_t* consumed = nullptr);

}  // namespace orvi
