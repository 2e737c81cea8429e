// CFreeExtentList: the free space of a file managed in 16-byte units, as extents ordered by
// size, smallest first, with neighbours merged as they are freed.
#pragma once

#include <cstdint>
#include <vector>

// A run of a file: its first 16-byte unit and its length in bytes (a multiple of 16).
struct CExtent {
  int32_t unit = -1;
  int32_t bytes = 0;

  bool operator==(const CExtent&) const = default;
};

// One thread at a time.
class CFreeExtentList {
 public:
  // Takes n > 0 bytes: from the smallest free extent that holds them (only n rounded up to 16
  // when the extent has n + 256 bytes or more, the rest staying free; the whole extent
  // otherwise), or else at *endUnit, which then advances past them. The extent taken; {-1, 0}
  // when n is not positive or the end would pass 2^31 - 1 units, nothing then changed.
  CExtent Allocate(int64_t n, int32_t* endUnit);
  // Merges the extent with every free one that ends where it begins or begins where it ends
  // (while the merged length stays below 2^31), and puts the result before the first larger
  // free extent.
  void Free(CExtent extent);
  // The free extents, smallest first.
  const std::vector<CExtent>& Extents() const { return m_extents; }
  void Clear() { m_extents.clear(); }

 private:
  std::vector<CExtent> m_extents;
};
