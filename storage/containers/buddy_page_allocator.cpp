/*
 * Hands out page runs whose length is a power of two, halving a larger free piece when a size has
 * run out and joining freed buddies again. Free pieces lie in one list per size, and m_where keeps
 * each piece's place so that a buddy can be unlinked from the middle. The bitmap marks used pages:
 * it seeds the lists once, and afterwards both must change together.
 */
#include "storage/containers/buddy_page_allocator.h"

#include <algorithm>
#include <cassert>
#include <iterator>

int BuddySizeIndex(int pages) {
  for (int k = 0; k < CBuddyPageAllocator::kSizes; ++k) {
    if (pages == 1 << k) return k;
  }
  return -1;
}

CBuddyPageAllocator::CBuddyPageAllocator(CBitSet* pageBitmap) : m_bitmap(pageBitmap) {
  const int count = m_bitmap->GetBitCount();
  int pos = 0;
  for (;;) {
    const int length = m_bitmap->NextClearRun(&pos);
    if (length <= 0 || pos >= count) break;
    const int end = pos + length;
    // Cut the run from its start into the largest aligned pieces that fit.
    for (int d = pos; d < end;) {
      // A piece needs a start divisible by its size and room before end: clear pages 3 to 9 become
      // 3, 4-7 and 8-9 when kSizes is at least 3.
      int k = kSizes - 1;
      while (k > 0 && (d % (1 << k) != 0 || (1 << k) > end - d)) --k;
      Append(k, d);
      d += 1 << k;
    }
    pos = end;
  }
}

void CBuddyPageAllocator::Append(int k, int page) {
  m_lists[k].push_back(page);
  m_where[k][page] = std::prev(m_lists[k].end());
}

void CBuddyPageAllocator::Remove(int k, int page) {
  auto it = m_where[k].find(page);
  if (it == m_where[k].end()) return;
  m_lists[k].erase(it->second);
  m_where[k].erase(it);
}

int CBuddyPageAllocator::TakeFirst(int k) {
  const int page = m_lists[k].front();
  Remove(k, page);
  return page;
}

int CBuddyPageAllocator::Allocate(int pages) {
  const int k = BuddySizeIndex(pages);
  if (k < 0) return -1;
  if (m_lists[k].empty() && !Split(k)) return -1;
  const int page = TakeFirst(k);
  m_bitmap->SetRange(page, pages);
  return page;
}

int CBuddyPageAllocator::Split(int k) {
  if (k < 0 || k >= kSizes - 1) return 0;
  if (m_lists[k + 1].empty() && !Split(k + 1)) return 0;
  const int c = TakeFirst(k + 1);
  // The upper half goes first, so the next allocation of this size takes it.
  Append(k, c + (1 << k));
  Append(k, c);
  return 1;
}

void CBuddyPageAllocator::Free(int firstPage, int pages) {
  const int k = BuddySizeIndex(pages);
  assert(k >= 0 && firstPage >= 0 && firstPage % pages == 0);
  if (k < 0) return;
  // For two pages, the run at 4 has the even index 2 and buddy 6; the run at 6 has buddy 4.
  const int buddy = (firstPage / pages) % 2 == 0 ? firstPage + pages : firstPage - pages;
  const bool buddyFree = pages < kMaxRunPages && buddy + pages <= m_bitmap->GetBitCount() &&
                         m_bitmap->NextSet(buddy) >= buddy + pages && Holds(k, buddy);
  if (buddyFree) {
    Remove(k, buddy);
    // The freed run's bits are still set here; the innermost call, which finds no free buddy,
    // clears the whole merged run.
    Free(std::min(firstPage, buddy), 2 * pages);
    return;
  }
  Append(k, firstPage);
  m_bitmap->ClearRange(firstPage, pages);
}

std::vector<int> CBuddyPageAllocator::List(int k) const {
  if (k < 0 || k >= kSizes) return {};
  return std::vector<int>(m_lists[k].begin(), m_lists[k].end());
}
