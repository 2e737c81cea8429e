// CScopedLock: holds a CCriticalSection for the scope it lives in.
#pragma once

#include <cassert>

#include "platform/critical_section.h"

class CScopedLock {
 public:
  // Locks section (not owned; it must outlive the guard), blocking until the calling thread
  // holds it. The holder may lock the same section again in an inner scope.
  explicit CScopedLock(CCriticalSection* section) : m_section(section) {
    assert(m_section != nullptr);
    m_section->Lock();
  }
  CScopedLock(const CScopedLock&) = delete;
  CScopedLock& operator=(const CScopedLock&) = delete;
  // Unlocks once, through the section's Unlock.
  virtual ~CScopedLock() { m_section->Unlock(); }

 private:
  CCriticalSection* m_section;
};
