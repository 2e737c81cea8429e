/*
 * Keeps the id lists of searches in a fixed array of slots, with hit counts deciding which one an
 * add overwrites. Lookup raises a slot's count, and Add replaces the slot with the lowest after,
 * at times, halving them all. A count of 0 marks an empty slot, which the search, the choice of a
 * victim and the halving rely on. The scratch list shares the lock and the clearing but is
 * otherwise independent of the slots.
 */
#include "service/library/query_result_cache.h"

#include <cassert>
#include <limits>

#include "common/text_hash.h"

namespace {

CMutex g_instanceMutex;
CQueryResultCache* g_instance GUARDED_BY(g_instanceMutex) = nullptr;

const char16_t* KindName(CachedListKind kind) {
  switch (kind) {
    case CachedListKind::kChapters: return u"CHAPTERS";
    case CachedListKind::kHits: return u"HITS";
    case CachedListKind::kMetadata: return u"METADATA";
  }
  return u"";
}

// The full hash, no modulus.
uint32_t KeyHash(const CString& key) { return HashText(key, -1); }

}  // namespace

CString MakeCacheKey(CachedListKind kind, const CString& column, const CString& text) {
  // The prefix ends at its first "]", so no two kinds or columns share a key.
  assert(column.Find(u']') < 0);
  return FormatText(u"[%s:%s]%s", KindName(kind), column, text);
}

CQueryResultCache* CQueryResultCache::GetInstance() {
  CMutexLock lock(g_instanceMutex);
  if (!g_instance) g_instance = new CQueryResultCache();
  return g_instance;
}

bool CQueryResultCache::ReleaseInstance() {
  CMutexLock lock(g_instanceMutex);
  // Pointers from earlier GetInstance calls dangle from here on.
  delete g_instance;
  g_instance = nullptr;
  return true;
}

CQueryResultCache::CQueryResultCache(uint32_t counterLimit) : m_counterLimit(counterLimit) {}

int CQueryResultCache::Reset() { return Clear(); }

void CQueryResultCache::SetList(const CIntArray& list) {
  CMutexLock lock(m_mutex);
  m_list.Copy(list);
  // Needed even though no slot changed: with the flag still set, Clear would return early and keep
  // this list.
  m_empty = false;
}

void CQueryResultCache::GetList(CIntArray& list) {
  CMutexLock lock(m_mutex);
  list.Copy(m_list);
}

CQueryResultCache::Slot* CQueryResultCache::Find(const CString& key) {
  const uint32_t hash = KeyHash(key);
  for (Slot& slot : m_slots) {
    // The hit count is tested first so that an empty slot, whose key is "", cannot answer for an
    // empty key. Comparing hashes spares most of the string comparisons.
    if (slot.hits > 0 && slot.hash == hash && slot.key == key) return &slot;
  }
  return nullptr;
}

int CQueryResultCache::Lookup(const CString& key, CIntArray& ids) {
  CMutexLock lock(m_mutex);
  Slot* slot = Find(key);
  if (!slot) return 0;
  // Stops at the maximum, since a signed overflow would be undefined.
  if (slot->hits < std::numeric_limits<int32_t>::max()) ++slot->hits;
  ids.AssignVector(slot->ids);
  return 1;
}

int32_t CQueryResultCache::GetElapsed(const CString& key) {
  CMutexLock lock(m_mutex);
  const Slot* slot = Find(key);
  return slot ? slot->elapsedMs : 0;
}

CQueryResultCache::Slot& CQueryResultCache::ChooseVictim() {
  Slot* victim = &m_slots[0];
  for (Slot& slot : m_slots) {
    // Strictly less, so the lowest index wins among equals.
    if (slot.hits < victim->hits) victim = &slot;
    // No count is below 0, so the first empty slot ends the scan.
    if (victim->hits == 0) break;
  }
  return *victim;
}

void CQueryResultCache::Add(const CString& key, const CIntArray& ids, int32_t elapsedMs) {
  CMutexLock lock(m_mutex);
  // With a limit of 3, three adds bring the counter to 3 and the fourth halves and resets it
  // without being counted, so every fourth add halves. 15 hits become 8 and 1 stays 1; the sum is
  // 64-bit because adding 1 to the largest count would overflow.
  if (m_addCount == m_counterLimit) {
    // Old favourites make way for what is searched now. An entry never drops to 0 hits (empty).
    for (Slot& slot : m_slots) slot.hits = static_cast<int32_t>((static_cast<int64_t>(slot.hits) + 1) / 2);
    m_addCount = 0;
  } else {
    ++m_addCount;
  }
  // Chosen after any halving, so the new entry starts with its full 10 hits against the reduced
  // counts.
  Slot& victim = ChooseVictim();
  victim.hash = KeyHash(key);
  victim.hits = kInitialHits;
  victim.elapsedMs = elapsedMs;
  victim.key = key;
  victim.ids.assign(ids.begin(), ids.end());
  m_empty = false;
}

CString CQueryResultCache::KeyAt(int index) {
  CMutexLock lock(m_mutex);
  if (index < 0 || index >= kSlotCount) return CString();
  // An empty slot and a stored empty key both give ""; HitsAt tells them apart.
  return m_slots[index].key;
}

int32_t CQueryResultCache::HitsAt(int index) {
  CMutexLock lock(m_mutex);
  if (index < 0 || index >= kSlotCount) return 0;
  return m_slots[index].hits;
}

int CQueryResultCache::Clear() {
  CMutexLock lock(m_mutex);
  // Every added chapter clears the cache: an empty one is left as it is.
  if (m_empty) return 1;
  // A default Slot has 0 hits, which makes it empty for Find and first in line for Add.
  for (Slot& slot : m_slots) slot = Slot();
  m_list.RemoveAll();
  m_empty = true;
  return 1;
}
