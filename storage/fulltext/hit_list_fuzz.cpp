// Hit-list blob bytes -> HitListFromBlob; a blob that reads writes back to its own first bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "storage/fulltext/hit_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CHitList hits{{1, 1, 1}};
  if (!HitListFromBlob(&hits, data, size)) {
    if (!hits.empty()) abort();
    return 0;
  }
  const std::vector<uint8_t> blob = HitListToBlob(hits);
  if (blob.size() > size || std::memcmp(blob.data(), data, blob.size()) != 0) abort();
  return 0;
}
