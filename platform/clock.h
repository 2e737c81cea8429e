// Wall-clock seconds, a monotonic millisecond clock and sleeping.
#pragma once

#include <cstdint>

namespace orvi {

// Seconds since 1970-01-01 00:00:00 UTC; the fake time while a ScopedFakeClock lives.
int64_t NowSeconds();

// Milliseconds from an arbitrary start, never going back (the tick count).
uint32_t TickCountMs();

void SleepMs(uint32_t ms);

// Makes NowSeconds() answer a set time for the lifetime of the object (tests). Not nested
// across threads: one test installs one clock at a time.
class ScopedFakeClock {
 public:
  explicit ScopedFakeClock(int64_t seconds);
  ~ScopedFakeClock();
  ScopedFakeClock(const ScopedFakeClock&) = delete;
  ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;
  void Set(int64_t seconds);
  void Advance(int64_t seconds);
};

}  // namespace orvi
