/*
 * Hands out space in 16-byte units from a size-ordered list of free extents, and from the end of
 * the file when none fits. Allocate returns the unused part of a split extent through Free, which
 * merges neighbours and reinserts the result by size. That order is what makes the first extent
 * that fits also the smallest.
 */
#include "storage/fulltext/free_extent_list.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int64_t kUnitBytes = 16;
// An extent this much larger than asked for is split.
constexpr int64_t kSplitSlack = 256;

}  // namespace

CExtent CFreeExtentList::Allocate(int64_t n, int32_t* endUnit) {
  if (n <= 0) return {};
  const int64_t rounded = (n + kUnitBytes - 1) / kUnitBytes * kUnitBytes;
  const auto fit = std::find_if(m_extents.begin(), m_extents.end(), [n](const CExtent& e) { return e.bytes >= n; });
  if (fit != m_extents.end()) {
    const CExtent found = *fit;
    m_extents.erase(fit);
    // For n = 33, an extent of 288 bytes is below 289 and goes whole; one of 304 is split into 48
    // taken and 256 freed.
    if (found.bytes < n + kSplitSlack) return found;
    Free({static_cast<int32_t>(found.unit + rounded / kUnitBytes), static_cast<int32_t>(found.bytes - rounded)});
    return {found.unit, static_cast<int32_t>(rounded)};
  }
  const int64_t end = int64_t{*endUnit} + rounded / kUnitBytes;
  if (rounded > INT32_MAX || end > INT32_MAX) return {};
  const CExtent taken{*endUnit, static_cast<int32_t>(rounded)};
  *endUnit = static_cast<int32_t>(end);
  return taken;
}

void CFreeExtentList::Free(CExtent extent) {
  // The scan restarts after each merge because the longer extent may now touch one already passed.
  for (bool merged = true; merged;) {
    merged = false;
    for (auto it = m_extents.begin(); it != m_extents.end(); ++it) {
      const int64_t end = int64_t{extent.unit} + extent.bytes / kUnitBytes;
      const int64_t itEnd = int64_t{it->unit} + it->bytes / kUnitBytes;
      if ((itEnd != extent.unit && end != it->unit) || int64_t{extent.bytes} + it->bytes > INT32_MAX) continue;
      extent = {std::min(extent.unit, it->unit), extent.bytes + it->bytes};
      m_extents.erase(it);
      merged = true;
      break;
    }
  }
  const auto larger =
      std::find_if(m_extents.begin(), m_extents.end(), [&](const CExtent& e) { return e.bytes > extent.bytes; });
  m_extents.insert(larger, extent);
}
