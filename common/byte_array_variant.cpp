/*
 * Sizes the byte array inside a variant and copies raw bytes into such an array.
 */
#include "common/byte_array_variant.h"

#include <cstring>

bool CopyToSafeArray(CSafeArray* array, const void* bytes, unsigned n) {
  if (array == nullptr || static_cast<int64_t>(n) > array->GetCount()) {
    return false;
  }
  // A count of 0 skips memcpy, which needs valid pointers even then.
  if (n > 0) {
    std::memcpy(array->GetData(), bytes, n);
  }
  return true;
}

bool SizeByteSafeArray(CVariant* variant, int n) {
  if (variant == nullptr || n < 0) {
    return false;
  }
  if (variant->IsByteArray()) {
    CSafeArray* array = variant->GetArray();
    return array->GetCount() == n || array->Redim(n);
  }
  *variant = CVariant::Array(CSafeArray(n, 0), VT_UI1);
  return true;
}
