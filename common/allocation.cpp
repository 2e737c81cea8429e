/*
 * Rounds a requested byte count up to a block size, by doubling pages for small sizes and by fixed
 * steps for large ones.
 */
#include "common/allocation.h"

#include <cassert>
#include <limits>

namespace {

constexpr int64_t kPage = 4096;
constexpr int64_t kLargeStep = 0x20000;

}  // namespace

int64_t RoundAllocationSize(int64_t size) {
  assert(size >= 0);
  if (size < 0) {
    return 0;
  }
  if (size < kLargeStep) {
    const int64_t pages = (size + kPage - 1) / kPage;
    int64_t block = kPage;
    // Ends at the largest power of two not above pages: 0x10001 bytes need 17 pages, the loop
    // stops at 16, and the return doubles that to 0x20000.
    while (block / kPage * 2 <= pages) {
      block *= 2;
    }
    return block >= size ? block : 2 * block;
  }
  // Checked before the addition below, which would otherwise overflow.
  if (size > std::numeric_limits<int64_t>::max() - (kLargeStep - 1)) {
    return 0;
  }
  return (size + kLargeStep - 1) / kLargeStep * kLargeStep;
}
