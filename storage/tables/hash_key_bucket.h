// The bucket of a hash-sort key (formats/column_index.md). Pure functions: any thread.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/variant.h"

// Buckets of a hash-sort index.
constexpr int32_t HASH_SORT_BUCKETS = 101;

// The exclusive or of c x c over the text's UTF-16 units c. Letter case counts.
uint32_t HashTextSquares(const CString& text);
// The exclusive or over the bytes b at positions i (from 0) of b x b, shifted left by 16 bits
// when i is odd.
uint32_t HashBytesSquares(const CSafeArray& bytes);

// The bucket (0 .. buckets - 1) of a key, buckets > 0:
// - VT_I4 and VT_UI4 by the same 32 bits: a value of 0 or above mod buckets; a negative value
//   by its 32 bits taken unsigned, so that every row of a column has a bucket;
// - VT_BSTR: HashTextSquares mod buckets;
// - a byte array (VT_UI1 or VT_I1 elements): HashBytesSquares mod buckets;
// - any other type: 0.
int32_t HashKeyBucket(const CVariant& key, int32_t buckets);
