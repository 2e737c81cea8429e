/*
 * Answers wall-clock time, tick counts and sleeps from the standard library. Two process-wide
 * atomics let a ScopedFakeClock replace the wall clock only; ticks and sleeps stay real.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace orvi {

namespace {

std::atomic<bool> g_faked{false};
std::atomic<int64_t> g_fakeSeconds{0};

}  // namespace

int64_t NowSeconds() {
  if (g_faked.load(std::memory_order_acquire)) return g_fakeSeconds.load(std::memory_order_relaxed);
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

uint32_t TickCountMs() {
  const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
  // Keeps the low 32 bits, so the count wraps after 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

ScopedFakeClock::ScopedFakeClock(int64_t seconds) {
  // The time goes in before the flag, so a reader that sees the flag also sees this time.
  g_fakeSeconds.store(seconds);
  g_faked.store(true, std::memory_order_release);
}

ScopedFakeClock::~ScopedFakeClock() { g_faked.store(false, std::memory_order_release); }

void ScopedFakeClock::Set(int64_t seconds) { g_fakeSeconds.store(seconds); }

void ScopedFakeClock::Advance(int64_t seconds) { g_fakeSeconds.fetch_add(seconds); }

}  // namespace orvi
