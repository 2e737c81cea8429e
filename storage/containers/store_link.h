// CStoreLink: what a store shares with the item streams it hands out. The store's lock lives
// here, so a stream that outlives its store, or the open it came from, can still take the
// lock, find that its open has ended and report closed instead of reaching freed memory.
//
// A store makes one link in its constructor (std::make_shared) and locks GetLock() for every
// operation. Close calls EndOpen and the destructor Detach, both with the lock held. A stream
// keeps the shared link and the Generation() current when it was made; before each use it
// takes the lock and asks StoreOf(its generation), which is null once that open has ended.
#pragma once

#include <cstdint>

#include "platform/critical_section.h"
#include "platform/thread_annotations.h"

template <class Store>
class CStoreLink {
 public:
  explicit CStoreLink(Store* store) : m_store(store) {}
  CStoreLink(const CStoreLink&) = delete;
  CStoreLink& operator=(const CStoreLink&) = delete;

  // The store's lock (re-entrant). It outlives the store for as long as a stream holds the link.
  CCriticalSection* GetLock() RETURN_CAPABILITY(m_lock) { return &m_lock; }

  // The remaining members are called with the lock held.

  // The number of the present open; a stream remembers it when it is made.
  uint64_t Generation() const REQUIRES(m_lock) { return m_generation; }
  // Ends the present open: every stream made before reports closed from now on.
  void EndOpen() REQUIRES(m_lock) { ++m_generation; }
  // The store is going away: ends the open and forgets the store.
  void Detach() REQUIRES(m_lock) {
    ++m_generation;
    m_store = nullptr;
  }
  // The store, when generation is still the present open; null otherwise.
  Store* StoreOf(uint64_t generation) const REQUIRES(m_lock) { return generation == m_generation ? m_store : nullptr; }

 private:
  CCriticalSection m_lock;
  Store* m_store GUARDED_BY(m_lock);
  uint64_t m_generation GUARDED_BY(m_lock) = 0;
};
