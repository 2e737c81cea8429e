/*
 * Reduces a key to a bucket number: integers directly, texts and byte arrays through an exclusive
 * or of squares, each modulo the bucket count.
 */
#include "storage/tables/hash_key_bucket.h"

#include "storage/tables/key_compare.h"

uint32_t HashTextSquares(const CString& text) {
  uint32_t hash = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    // Unsigned, because 0xFFFF squared is 4294836225, which a signed 32-bit product could not
    // hold.
    const uint32_t unit = text[i];
    hash ^= unit * unit;
  }
  return hash;
}

uint32_t HashBytesSquares(const CSafeArray& bytes) {
  uint32_t hash = 0;
  const BYTE* data = bytes.GetData();
  for (int32_t i = 0; i < bytes.GetCount(); ++i) {
    const uint32_t square = static_cast<uint32_t>(data[i]) * data[i];
    // A byte's square is at most 65025, so even and odd positions fill separate halves.
    hash ^= (i % 2 == 1) ? square << 16 : square;
  }
  return hash;
}

int32_t HashKeyBucket(const CVariant& key, int32_t buckets) {
  const uint32_t n = static_cast<uint32_t>(buckets);
  switch (key.GetType()) {
    case VT_I4:
    case VT_UI4:
      return static_cast<int32_t>(static_cast<uint32_t>(key.GetValueField()) % n);
    case VT_BSTR:
      return static_cast<int32_t>(HashTextSquares(key.GetBstr()) % n);
    default:
      return IsAnyByteArray(key) ? static_cast<int32_t>(HashBytesSquares(*key.GetArray()) % n) : 0;
  }
}
