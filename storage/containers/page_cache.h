// CPageCache: a fixed array of 4096-byte page slots over a lower stream, with a hash from page
// number to slot (CPageSlotHash), a dirty and a pin mark per slot, and a stack of free slots
// refilled from the least recently used clean slots.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/critical_section.h"
#include "platform/thread_annotations.h"
#include "storage/containers/stream.h"

constexpr int CACHE_PAGE_SIZE = 4096;
// The fewest slots a cache has, whatever size it is given.
constexpr int MIN_CACHE_SLOTS = 10;

// Page number to slot, for at most `entries` pages at once. Every member takes the hash's
// lock, so any thread may call it.
class CPageSlotHash {
 public:
  // buckets and entries are raised to at least 1.
  CPageSlotHash(int buckets, int entries);
  CPageSlotHash(const CPageSlotHash&) = delete;
  CPageSlotHash& operator=(const CPageSlotHash&) = delete;

  // Maps page (>= 0, not yet mapped) to slot. False when every entry is in use.
  bool Insert(int64_t page, int slot);
  // Forgets page; nothing for a negative or unmapped page.
  void Remove(int64_t page);
  // The slot of page, or -1.
  int Lookup(int64_t page);

 private:
  struct Entry {
    int next;
    int64_t page;
    int slot;
  };
  int BucketOf(int64_t page) const REQUIRES(m_lock) {
    return static_cast<int>(page % static_cast<int64_t>(m_heads.size()));
  }

  CCriticalSection m_lock;
  std::vector<int> m_heads GUARDED_BY(m_lock);  // first entry of each bucket, -1 for none
  std::vector<Entry> m_entries GUARDED_BY(m_lock);
  int m_freeHead GUARDED_BY(m_lock) = 0;  // chain of unused entries through next
};

// The smallest prime at or above n (n >= 2 gives a prime >= n; smaller n gives 2).
int NextPrimeAtLeast(int n);

// The lower stream is not owned and must outlive the cache. Every member takes the cache's
// lock (re-entrant), so any thread may call it; slot buffers from Pin stay valid while pinned.
class CPageCache {
 public:
  // A cache of bytes / 4096 slots, at least MIN_CACHE_SLOTS.
  CPageCache(CStream* lower, int bytes);
  CPageCache(const CPageCache&) = delete;
  CPageCache& operator=(const CPageCache&) = delete;

  int SlotCount() const { return m_slotCount; }

  // The slot holding page, or -1.
  int FindSlot(int64_t page);
  // A slot now holding page with the length bytes of data, the rest of the page zero; -1 when
  // no slot can be freed (every slot pinned, or dirty ones cannot be written back).
  int LoadPage(const void* data, int length, int64_t page);
  // A slot now holding page, all zero; -1 as for LoadPage.
  int NewPage(int64_t page);
  // Marks the slot in use (it will not be taken for another page) and returns its bytes.
  uint8_t* Pin(int slot);
  void Unpin(int slot);
  void SetDirty(int slot, int flag);
  bool IsDirty(int slot);
  // Writes every dirty slot to the lower stream, in page order, and clears its mark; only the
  // bytes up to the lower stream's size are written, so the cache never grows it. True when
  // every write succeeded; a slot whose write failed stays dirty.
  bool WriteBack();
  // The number of dirty slots.
  int DirtyCount();

  // Slot management, exposed for tests.
  // A free slot, freed from its page; refills and then writes back when the stack runs dry.
  int TakeFreeSlot();
  // The top slot of the stack that is neither dirty nor pinned (others are dropped); -1 when
  // the stack runs empty.
  int PopFreeSlot();
  // Pushes K = min(clean / 3, slots / 10) (at least 1 when any slot is clean) of the least
  // recently used clean, unpinned slots, the oldest on top. Returns K.
  int RefillFreeSlots();
  // The dirty slots in ascending slot order.
  std::vector<int> ListDirtySlots();

 private:
  // Takes a slot and maps page to it; -1 when none is free.
  int MapPage(int64_t page) REQUIRES(m_lock);
  void Touch(int slot) REQUIRES(m_lock) { m_lastUse[slot] = ++m_clock; }

  CCriticalSection m_lock;
  CStream* m_lower;
  const int m_slotCount;
  std::unique_ptr<uint8_t[]> m_bytes GUARDED_BY(m_lock);
  std::vector<int64_t> m_slotPage GUARDED_BY(m_lock);  // -1 for none
  std::vector<uint8_t> m_dirty GUARDED_BY(m_lock);
  std::vector<int> m_pins GUARDED_BY(m_lock);
  std::vector<uint64_t> m_lastUse GUARDED_BY(m_lock);
  uint64_t m_clock GUARDED_BY(m_lock) = 0;
  std::vector<int> m_freeStack GUARDED_BY(m_lock);  // top at the back
  CPageSlotHash m_hash;
};
