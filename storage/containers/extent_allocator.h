// CExtentAllocator: hands out runs of whole big blocks over a paged file's big-block bitmap
// (bit set = block in use), by best fit over a list of free runs.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "common/bit_set.h"

// A run of free big blocks.
struct CExtentRun {
  int first;
  int count;
  bool operator==(const CExtentRun&) const = default;
};

class CExtentAllocator {
 public:
  // Builds the run list from the clear runs of the bitmap (not owned; it must outlive the
  // allocator), each put at the front, so the highest run comes first. Not locked: the paged
  // file calls it under its own lock.
  explicit CExtentAllocator(CBitSet* blockBitmap);
  CExtentAllocator(const CExtentAllocator&) = delete;
  CExtentAllocator& operator=(const CExtentAllocator&) = delete;

  // The first block of blocks (>= 1) contiguous blocks, their bits now set, taken from the
  // front of the free run of at least blocks with the least surplus (the first such run in
  // list order on a tie): a run of exactly blocks is taken whole and leaves the list. -1 when
  // no run is long enough.
  int Allocate(int blocks);
  // Returns blocks blocks at first, merged with the free runs that touch them, as one run at
  // the front of the list; clears their bits. Always 1.
  int Free(int first, int blocks);
  // The free run that holds block, or null. Valid until the next Allocate or Free.
  const CExtentRun* FindRun(int block) const;

  // The free runs in list order (tests and the checker).
  std::vector<CExtentRun> Runs() const { return std::vector<CExtentRun>(m_runs.begin(), m_runs.end()); }

 private:
  using RunList = std::list<CExtentRun>;
  void PushFront(CExtentRun run);
  void Erase(RunList::iterator run);
  RunList::iterator Containing(int block);

  CBitSet* m_bitmap;
  RunList m_runs;
  std::map<int, RunList::iterator> m_byFirst;  // every run, by its first block
};
