// CMutex and CMutexLock: a plain (not re-entrant) lock and its scoped guard, both known to the
// lock analysis (platform/thread_annotations.h), in place of std::mutex and std::lock_guard.
#pragma once

#include <mutex>

#include "platform/thread_annotations.h"

// Any thread may call every member. Locking it again on the holding thread deadlocks.
class CAPABILITY("mutex") CMutex {
 public:
  CMutex() = default;
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  // Blocks until the calling thread holds the mutex.
  void Lock() ACQUIRE() { m_mutex.lock(); }
  // Releases the mutex, which the calling thread holds.
  void Unlock() RELEASE() { m_mutex.unlock(); }

 private:
  std::mutex m_mutex;
};

// Holds a CMutex from construction to destruction.
class SCOPED_CAPABILITY CMutexLock {
 public:
  // Locks mutex (not owned; it must outlive the guard), blocking until the calling thread holds it.
  explicit CMutexLock(CMutex& mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.Lock(); }
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;
  ~CMutexLock() RELEASE() { m_mutex.Unlock(); }

 private:
  CMutex& m_mutex;
};
