// CCriticalSection: a re-entrant lock, as Windows critical sections are.
#pragma once

#include <mutex>

#include "platform/thread_annotations.h"

// The lock analysis treats the section as a plain lock: taking it again in the function that
// already holds it is reported, so re-entry happens through calls (a locked member calling
// another locked member), which the analysis does not follow.
class CAPABILITY("mutex") CCriticalSection {
 public:
  CCriticalSection() = default;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;
  virtual ~CCriticalSection() = default;

  // Blocks until the calling thread holds the section; a holder may lock again. An override
  // repeats ACQUIRE (the analysis does not inherit it).
  virtual void Lock() ACQUIRE() { m_mutex.lock(); }
  // Releases one Lock of the calling thread. An override repeats RELEASE.
  virtual void Unlock() RELEASE() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};
