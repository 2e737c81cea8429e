// Loading an arbitrary buffer as a 1-bit BMP and measuring it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "page/mono_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  // An exact-size copy, so that a read past the end is caught.
  auto bytes = std::make_unique<BYTE[]>(size ? size : 1);
  if (size) std::memcpy(bytes.get(), data, size);
  CMonoBitmap bitmap;
  if (!bitmap.LoadFromMemory(bytes.get(), static_cast<int>(size))) {
    if (bitmap.GetData() || bitmap.IsMostlyFirstColour()) std::abort();
    return 0;
  }
  if (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0 || bitmap.GetSize() != static_cast<int>(size)) std::abort();
  // The last row ends inside the copy.
  const int64_t stride = (static_cast<int64_t>(bitmap.GetWidth()) + 31) / 32 * 4;
  if (bitmap.GetRow(bitmap.GetHeight() - 1) - bitmap.GetData() + stride > bitmap.GetSize()) std::abort();
  bitmap.IsMostlyFirstColour();  // reads the whole bytes of every row
  return 0;
}
