// The order of index keys and which key types fit a column. Pure functions: any thread.
#pragma once

#include <cstdint>

#include "platform/variant.h"

// Three-way order of two keys: -1, 0 or 1.
// - Integers by value; VT_UI4 reads as its signed 32 bits, the form in which stored 32-bit
//   cells come back, so VT_UI4 0xFFFFFFFF equals VT_I4 -1.
// - Texts unit by unit, unsigned, with A-Z folded to lower case (CString::CompareNoCase).
// - Byte arrays (of VT_UI1 or VT_I1) byte by byte over the shorter length; on a tie the
//   shorter comes first.
// - Across these kinds: VT_EMPTY, VT_NULL and other types < integers < texts < byte arrays.
int CompareKeys(const CVariant& left, const CVariant& right);

// True when key has a type that fits the column type:
// DWORD, IDENTITY, DATE, DWORD_STORAGE: VT_I4, VT_UI4; WCHAR: VT_I2, VT_UI2; CHAR: VT_UI1,
// VT_I1; TIME: VT_I8, VT_UI8; STRING, UUID: a byte array of VT_UI1 or VT_I1; the text types
// (WSTRING, STORAGE_FILE, STORAGE_NONE, WCHAR_EXTEND, WSTRING_FIXED): VT_BSTR; XML, IMAGE and
// unknown types: none.
bool CheckKeyType(int32_t columnType, const CVariant& key);

// True for VT_ARRAY | VT_UI1 and VT_ARRAY | VT_I1.
bool IsAnyByteArray(const CVariant& value);
