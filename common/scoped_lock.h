// CScopedLock: holds a CCriticalSection for the scope it lives in.
#pragma once

#include <cassert>

#include "platform/critical_section.h"
#include "platform/thread_annotations.h"

class SCOPED_CAPABILITY CScopedLock {
 public:
  // Locks section (not owned; it must outlive the guard), blocking until the calling thread
  // holds it. The holder may lock the same section again in a function it calls (a second
  // guard in the same function is reported by the lock analysis).
  explicit CScopedLock(CCriticalSection* section) ACQUIRE(section) : m_section(section) {
    assert(m_section != nullptr);
    m_section->Lock();
  }
  CScopedLock(const CScopedLock&) = delete;
  CScopedLock& operator=(const CScopedLock&) = delete;
  // Unlocks once, through the section's Unlock.
  virtual ~CScopedLock() RELEASE() { m_section->Unlock(); }

 private:
  CCriticalSection* m_section;
};
