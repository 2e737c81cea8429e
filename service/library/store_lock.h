// CStoreLock: the store lock, one re-entrant section for the whole process (CBookStore::GetLock),
// written as a capability so that the lock analysis checks the functions that need it held.
#pragma once

#include <atomic>
#include <cassert>
#include <thread>

#include "platform/critical_section.h"
#include "platform/thread_annotations.h"

class CAPABILITY("store lock") CStoreLock : public CCriticalSection {
 public:
  // Blocks until the calling thread holds the lock; a holder may lock again.
  void Lock() override ACQUIRE() {
    CCriticalSection::Lock();
    if (m_depth++ == 0) m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  // Releases one Lock of the calling thread.
  void Unlock() override RELEASE() {
    if (--m_depth == 0) m_owner.store(std::thread::id(), std::memory_order_relaxed);
    CCriticalSection::Unlock();
  }
  // True when the calling thread holds the lock. Only the holder can see its own id here, so a
  // relaxed read is exact for the caller.
  bool HeldByCaller() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  // For a function the analysis cannot follow into (a callback run by a locked caller): checks in
  // debug builds that the calling thread holds the lock; the analysis takes it as held after.
  void AssertHeld() const ASSERT_CAPABILITY(this) { assert(HeldByCaller()); }

 private:
  std::atomic<std::thread::id> m_owner{};
  int m_depth = 0;  // touched by the holder only
};
