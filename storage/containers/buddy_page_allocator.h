// CBuddyPageAllocator: hands out runs of 1, 2, 4, 8 or 16 pages over a paged file's page
// bitmap (bit set = page in use). A free run of 2^k pages starts on a page divisible by 2^k
// and sits in list k; freeing a run merges it with its free buddy up to 16 pages.
#pragma once

#include <list>
#include <unordered_map>
#include <vector>

#include "common/bit_set.h"

class CBuddyPageAllocator {
 public:
  // The number of run sizes: 2^0 to 2^4 pages.
  static constexpr int kSizes = 5;
  static constexpr int kMaxRunPages = 16;

  // Builds the lists from the clear runs of the bitmap (not owned; it must outlive the
  // allocator). Not locked: the paged file calls it under its own lock.
  explicit CBuddyPageAllocator(CBitSet* pageBitmap);
  CBuddyPageAllocator(const CBuddyPageAllocator&) = delete;
  CBuddyPageAllocator& operator=(const CBuddyPageAllocator&) = delete;

  // The first page of a run of pages (1, 2, 4, 8 or 16), its bits now set; -1 when no list
  // can give one or pages is not one of those sizes.
  int Allocate(int pages);
  // Returns the run of pages (a size Allocate takes) at firstPage, merging it with its buddy
  // while that is free and listed, and clears its bits.
  void Free(int firstPage, int pages);
  // Refills list k from a larger run: 1, or 0 when no larger run is free.
  int Split(int k);

  // The first pages of the free runs of 2^k pages, in list order (tests and the checker).
  std::vector<int> List(int k) const;

 private:
  bool Holds(int k, int page) const { return m_where[k].count(page) != 0; }
  void Append(int k, int page);
  void Remove(int k, int page);
  int TakeFirst(int k);

  CBitSet* m_bitmap;
  std::list<int> m_lists[kSizes];
  std::unordered_map<int, std::list<int>::iterator> m_where[kSizes];
};

// log2 of pages when pages is 1, 2, 4, 8 or 16; -1 otherwise.
int BuddySizeIndex(int pages);
