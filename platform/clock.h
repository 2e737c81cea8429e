// Wall-clock seconds, a monotonic millisecond clock and sleeping.
#pragma once

#include <cstdint>

namespace orvi {

// Seconds since 1970-01-01 00:00:00 UTC.
int64_t NowSeconds();

// Milliseconds from an arbitrary start, never going back (the tick count).
uint32_t TickCountMs();

void SleepMs(uint32_t ms);

}  // namespace orvi
