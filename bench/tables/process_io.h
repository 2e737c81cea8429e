// What this process has read and written through system calls so far (/proc/self/io: read and
// write calls and their bytes, the page cache's included), to count what an engine asks the
// file system for. Reads through a memory map are not counted.
#pragma once

#include <cstdint>

struct IoCounts {
  int64_t readCalls = 0;
  int64_t readBytes = 0;
  int64_t writeCalls = 0;
  int64_t writeBytes = 0;
};

// The counts now; all zero when /proc/self/io cannot be read.
IoCounts ReadIoCounts();
// What was read and written since before (a ReadIoCounts), without the reading of the counts.
IoCounts IoSince(const IoCounts& before);
