// CCriticalSection: a re-entrant lock, as Windows critical sections are.
#pragma once

#include <mutex>

class CCriticalSection {
 public:
  CCriticalSection() = default;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;
  virtual ~CCriticalSection() = default;

  // Blocks until the calling thread holds the section; a holder may lock again.
  virtual void Lock() { m_mutex.lock(); }
  // Releases one Lock of the calling thread.
  virtual void Unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};
