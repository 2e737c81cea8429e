// Which record values a column takes, and the integer they carry. Pure functions: any thread.
#pragma once

#include <cstdint>

#include "platform/variant.h"

// True for VT_EMPTY and VT_NULL, the values that leave a field not set.
inline bool IsUnsetValue(const CVariant& value) { return value.IsEmpty() || value.IsNull(); }

// True when the column type takes the value as a field:
// - unset values everywhere (a new record then refuses a column that must be set);
// - integer columns: any integer type whose value fits the column's width, signed or
//   unsigned (DWORD, DATE, DWORD_STORAGE 32 bits, WCHAR 16, CHAR 8, TIME 64);
// - IDENTITY: anything, the table writes the row number;
// - text columns: VT_BSTR;
// - IMAGE, STRING: a byte array of VT_UI1 or VT_I1; UUID: such an array of none or at least
//   16 bytes.
bool IsAcceptedFieldValue(int32_t columnType, const CVariant& value);

// True for the integer types (VT_I1 to VT_UI8, VT_INT, VT_UINT).
bool IsIntegerValue(const CVariant& value);

// The integer of an integer value (unsigned types zero-extended); 0 for other types.
int64_t IntegerOfValue(const CVariant& value);
