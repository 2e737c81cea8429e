// Loading an arbitrary table file and looking up the codes it names.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/char_variant_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  auto bytes = std::make_unique<BYTE[]>(size ? size : 1);
  if (size) std::memcpy(bytes.get(), data, size);
  CCharVariantFile map;
  map.LoadBytes(bytes.get(), size);
  const size_t records = map.GetRecords().size();
  if (size < 4 ? records != 0 : records > (size - 4) / 12) std::abort();
  for (const CCharVariantRecord& r : map.GetRecords()) {
    const std::vector<int> variants = map.GetVariants(r.code, r.mask | 1);
    if (variants.empty() || variants.front() != r.code || variants.size() > records + 1) std::abort();
  }
  return 0;
}
