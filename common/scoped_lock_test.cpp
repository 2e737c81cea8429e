#include "common/scoped_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

class CountingSection : public CCriticalSection {
 public:
  void Lock() override ACQUIRE() {
    CCriticalSection::Lock();
    ++locks;
  }
  void Unlock() override RELEASE() {
    ++unlocks;
    CCriticalSection::Unlock();
  }
  int locks = 0;
  int unlocks = 0;
};

// True when another thread can take the section within a few seconds. On failure the waiting
// thread is left behind, blocked, so that the test reports instead of hanging.
bool OtherThreadCanLock(CCriticalSection* section) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> taken = done->get_future();
  std::thread other([section, done] {
    CScopedLock lock(section);
    done->set_value();
  });
  if (taken.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    other.detach();
    return false;
  }
  other.join();
  return true;
}

// Holds section depth times over, each level a call inside the one before: re-entry the way the
// code does it, through calls, which the lock analysis accepts.
void LockNested(CCriticalSection* section, int depth) {
  CScopedLock lock(section);
  if (depth > 1) LockNested(section, depth - 1);
}

// Adds one to *counter under section.
void IncrementLocked(CCriticalSection* section, int* counter) {
  CScopedLock lock(section);
  ++*counter;
}

}  // namespace

TEST(ScopedLockTest, LocksOnceAndUnlocksThroughTheSection) {
  CountingSection section;
  {
    CScopedLock lock(&section);
    EXPECT_EQ(section.locks, 1);
    EXPECT_EQ(section.unlocks, 0);
  }
  EXPECT_EQ(section.unlocks, 1);
}

TEST(ScopedLockConcurrencyTest, ReentersOnTheHoldingThread) {
  CCriticalSection section;
  LockNested(&section, 3);
  EXPECT_TRUE(OtherThreadCanLock(&section));
}

TEST(ScopedLockConcurrencyTest, OtherThreadWaitsUntilRelease) {
  CCriticalSection section;
  std::atomic<bool> taken{false};
  std::thread other;
  {
    CScopedLock lock(&section);
    other = std::thread([&] {
      CScopedLock inner(&section);
      taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken.load());
  }
  other.join();
  EXPECT_TRUE(taken.load());
}

TEST(ScopedLockConcurrencyTest, GuardedUpdatesAreNotLost) {
  CCriticalSection section;
  int counter = 0;  // plain int: only the lock keeps the updates apart
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        CScopedLock lock(&section);
        IncrementLocked(&section, &counter);  // a guarded call inside a guarded call
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, kThreads * kRounds);
}
