// Helpers that fill the byte-array values (VT_ARRAY | VT_UI1) in which the storage engine's
// records carry binary column values.
#pragma once

#include "platform/variant.h"

// Copies n bytes to the start of the array's data. Returns true; false, with nothing written,
// when array is null or holds fewer than n elements.
bool CopyToSafeArray(CSafeArray* array, const void* bytes, unsigned n);

// Makes *variant a byte array of n elements. A variant already holding a byte array is resized
// to n, keeping its lower bound and the bytes that remain (left untouched when it has n
// already); any other variant is cleared and given n zero bytes from lower bound 0. Returns
// true; false, with the variant unchanged, when variant is null or n is negative.
bool SizeByteSafeArray(CVariant* variant, int n);
