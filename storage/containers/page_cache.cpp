/*
 * Keeps pages of a lower stream in a fixed number of memory slots and finds them through a hash
 * from page number to slot. LoadPage and NewPage map a page to a slot from TakeFreeSlot, which
 * pops the free stack, refills it with the least recently used clean, unpinned slots, and writes
 * dirty pages back only when neither gives a slot. A page may be mapped only once, so callers look
 * it up with FindSlot first. Methods that hold m_lock call others that take it again, so the lock
 * must be re-entrant.
 */
#include "storage/containers/page_cache.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <numeric>

#include "common/scoped_lock.h"

int NextPrimeAtLeast(int n) {
  if (n <= 2) return 2;
  // Only odd numbers are tried: for n = 8 that is 9, which 3 divides, and then 11. The 64-bit
  // counters keep c += 2 and d * d from overflowing near INT_MAX.
  for (int64_t c = n | 1;; c += 2) {
    bool prime = true;
    for (int64_t d = 3; d * d <= c; d += 2) {
      if (c % d == 0) {
        prime = false;
        break;
      }
    }
    if (prime && c <= INT_MAX) return static_cast<int>(c);
    if (c > INT_MAX) return INT_MAX;  // 2^31 - 1 is prime
  }
}

CPageSlotHash::CPageSlotHash(int buckets, int entries)
    : m_heads(static_cast<size_t>(std::max(1, buckets)), -1), m_entries(static_cast<size_t>(std::max(1, entries))) {
  for (size_t i = 0; i < m_entries.size(); ++i) {
    // Free entries form a list through next, ended by -1; Insert and Remove move entries between
    // it and the bucket chains without allocating.
    m_entries[i] = {i + 1 < m_entries.size() ? static_cast<int>(i + 1) : -1, -1, -1};
  }
}

bool CPageSlotHash::Insert(int64_t page, int slot) {
  CScopedLock lock(&m_lock);
  if (page < 0 || m_freeHead < 0) return false;
  const int e = m_freeHead;
  m_freeHead = m_entries[e].next;
  const int b = BucketOf(page);
  m_entries[e] = {m_heads[b], page, slot};
  m_heads[b] = e;
  return true;
}

void CPageSlotHash::Remove(int64_t page) {
  CScopedLock lock(&m_lock);
  if (page < 0) return;
  // link points at the index that leads to the entry, be it the bucket head or the next of the
  // entry before, so unlinking is the same in both cases.
  int* link = &m_heads[BucketOf(page)];
  while (*link >= 0) {
    Entry& entry = m_entries[*link];
    if (entry.page == page) {
      const int e = *link;
      *link = entry.next;
      entry = {m_freeHead, -1, -1};
      m_freeHead = e;
      return;
    }
    link = &entry.next;
  }
}

int CPageSlotHash::Lookup(int64_t page) {
  CScopedLock lock(&m_lock);
  if (page < 0) return -1;
  for (int e = m_heads[BucketOf(page)]; e >= 0; e = m_entries[e].next) {
    if (m_entries[e].page == page) return m_entries[e].slot;
  }
  return -1;
}

namespace {

int SlotsOfBytes(int bytes) { return std::max(MIN_CACHE_SLOTS, bytes / CACHE_PAGE_SIZE); }

}  // namespace

CPageCache::CPageCache(CStream* lower, int bytes)
    : m_lower(lower),
      m_slotCount(SlotsOfBytes(bytes)),
      m_bytes(new uint8_t[static_cast<size_t>(m_slotCount) * CACHE_PAGE_SIZE]()),
      m_slotPage(static_cast<size_t>(m_slotCount), -1),
      m_dirty(static_cast<size_t>(m_slotCount), 0),
      m_pins(static_cast<size_t>(m_slotCount), 0),
      m_lastUse(static_cast<size_t>(m_slotCount), 0),
      // Buckets by slots, not by pages of the file: a large file must not cost a large table.
      m_hash(NextPrimeAtLeast(2 * m_slotCount), m_slotCount) {
  m_freeStack.resize(static_cast<size_t>(m_slotCount));
  // Slot 0 on top, so slots are taken in order 0, 1, 2, ...
  for (int i = 0; i < m_slotCount; ++i) m_freeStack[static_cast<size_t>(i)] = m_slotCount - 1 - i;
}

int CPageCache::FindSlot(int64_t page) {
  CScopedLock lock(&m_lock);
  const int slot = m_hash.Lookup(page);
  if (slot >= 0) Touch(slot);
  return slot;
}

// Takes no lock itself: LoadPage holds m_lock from before this call until the slot's bytes are
// filled.
int CPageCache::MapPage(int64_t page) {
  assert(page >= 0 && m_hash.Lookup(page) < 0);
  const int slot = TakeFreeSlot();
  if (slot < 0) return -1;
  m_hash.Insert(page, slot);
  m_slotPage[slot] = page;
  Touch(slot);
  return slot;
}

int CPageCache::LoadPage(const void* data, int length, int64_t page) {
  CScopedLock lock(&m_lock);
  const int slot = MapPage(page);
  if (slot < 0) return -1;
  uint8_t* bytes = m_bytes.get() + static_cast<size_t>(slot) * CACHE_PAGE_SIZE;
  length = std::clamp(length, 0, CACHE_PAGE_SIZE);
  // The slot may still hold an older page, so whatever the data do not cover is zeroed. With
  // length 0, as from NewPage, data may be null.
  if (length > 0) std::memcpy(bytes, data, static_cast<size_t>(length));
  std::memset(bytes + length, 0, static_cast<size_t>(CACHE_PAGE_SIZE - length));
  return slot;
}

int CPageCache::NewPage(int64_t page) { return LoadPage(nullptr, 0, page); }

uint8_t* CPageCache::Pin(int slot) {
  CScopedLock lock(&m_lock);
  assert(slot >= 0 && slot < m_slotCount);
  // Pins are counted, and PopFreeSlot passes over a pinned slot, so the pointer stays on this page
  // until the last Unpin.
  ++m_pins[slot];
  Touch(slot);
  return m_bytes.get() + static_cast<size_t>(slot) * CACHE_PAGE_SIZE;
}

void CPageCache::Unpin(int slot) {
  CScopedLock lock(&m_lock);
  assert(slot >= 0 && slot < m_slotCount && m_pins[slot] > 0);
  --m_pins[slot];
}

void CPageCache::SetDirty(int slot, int flag) {
  CScopedLock lock(&m_lock);
  assert(slot >= 0 && slot < m_slotCount);
  m_dirty[slot] = flag ? 1 : 0;
}

bool CPageCache::IsDirty(int slot) {
  CScopedLock lock(&m_lock);
  return slot >= 0 && slot < m_slotCount && m_dirty[slot] != 0;
}

int CPageCache::DirtyCount() {
  CScopedLock lock(&m_lock);
  return static_cast<int>(std::count(m_dirty.begin(), m_dirty.end(), 1));
}

std::vector<int> CPageCache::ListDirtySlots() {
  CScopedLock lock(&m_lock);
  std::vector<int> slots;
  for (int i = 0; i < m_slotCount; ++i) {
    if (m_dirty[i]) slots.push_back(i);
  }
  return slots;
}

bool CPageCache::WriteBack() {
  CScopedLock lock(&m_lock);
  std::vector<int> slots = ListDirtySlots();
  if (slots.empty()) return true;
  std::sort(slots.begin(), slots.end(),
            [this](int a, int b) REQUIRES(m_lock) { return m_slotPage[a] < m_slotPage[b]; });
  const int64_t lowerSize = m_lower->GetSize();
  bool ok = true;
  for (int slot : slots) {
    const int64_t start = m_slotPage[slot] * CACHE_PAGE_SIZE;
    // The last page is cut at the lower stream's size, so writing back does not lengthen the
    // stream.
    const int length = static_cast<int>(std::clamp<int64_t>(lowerSize - start, 0, CACHE_PAGE_SIZE));
    const uint8_t* bytes = m_bytes.get() + static_cast<size_t>(slot) * CACHE_PAGE_SIZE;
    if (length > 0 && m_lower->WriteAt(start, bytes, length) != length) {
      // A page that failed stays dirty, so its slot is not reused and a later call tries it again;
      // the remaining pages are still written.
      ok = false;
      continue;
    }
    m_dirty[slot] = 0;
  }
  return ok;
}

int CPageCache::PopFreeSlot() {
  CScopedLock lock(&m_lock);
  while (!m_freeStack.empty()) {
    const int slot = m_freeStack.back();
    m_freeStack.pop_back();
    // A slot may have been dirtied or pinned since it was pushed. It is dropped here, and
    // RefillFreeSlots can offer it again once it is clean and unpinned.
    if (!m_dirty[slot] && m_pins[slot] == 0) return slot;
  }
  return -1;
}

int CPageCache::RefillFreeSlots() {
  CScopedLock lock(&m_lock);
  std::vector<int> candidates;
  for (int i = 0; i < m_slotCount; ++i) {
    if (!m_dirty[i] && m_pins[i] == 0) candidates.push_back(i);
  }
  if (candidates.empty()) return 0;
  const int c = static_cast<int>(candidates.size());
  // With 100 slots, 60 candidates give min(20, 10) = 10 and 12 give 4; 2 give 0, which is raised
  // to 1 so that the refill yields a slot.
  const int k = std::max(1, std::min(c / 3, m_slotCount / 10));
  // The k least recently used, pushed newest first so that the oldest is on top.
  std::partial_sort(candidates.begin(), candidates.begin() + k, candidates.end(),
                    [this](int a, int b) REQUIRES(m_lock) { return m_lastUse[a] < m_lastUse[b]; });
  for (int i = k - 1; i >= 0; --i) m_freeStack.push_back(candidates[static_cast<size_t>(i)]);
  return k;
}

int CPageCache::TakeFreeSlot() {
  CScopedLock lock(&m_lock);
  int slot = PopFreeSlot();
  if (slot < 0) {
    RefillFreeSlots();
    slot = PopFreeSlot();
  }
  if (slot < 0) {
    WriteBack();
    RefillFreeSlots();
    slot = PopFreeSlot();
  }
  if (slot < 0) return -1;
  // The old page leaves the hash only now, so FindSlot still finds it until its slot is taken. A
  // slot not used before has page -1, which Remove ignores.
  m_hash.Remove(m_slotPage[slot]);
  m_slotPage[slot] = -1;
  return slot;
}
