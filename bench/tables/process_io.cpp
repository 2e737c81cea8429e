/*
 * Reads this process's I/O counters from /proc/self/io and gives the difference between two
 * readings, with the cost of one reading taken off.
 */
#include "bench/tables/process_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Takes the number after the first occurrence of name, or 0 when it is absent: "syscr: 42" gives
// 42.
int64_t Field(const char* text, const char* name) {
  const char* found = std::strstr(text, name);
  return found ? std::atoll(found + std::strlen(name)) : 0;
}

IoCounts Difference(const IoCounts& after, const IoCounts& before) {
  return {after.readCalls - before.readCalls, after.readBytes - before.readBytes, after.writeCalls - before.writeCalls,
          after.writeBytes - before.writeBytes};
}

}  // namespace

IoCounts ReadIoCounts() {
  char text[512] = {};
  const int fd = open("/proc/self/io", O_RDONLY);
  if (fd < 0) return {};
  // One byte is held back so that the zeroed buffer stays terminated for strstr.
  const ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  if (length <= 0) return {};
  return {Field(text, "syscr: "), Field(text, "rchar: "), Field(text, "syscw: "), Field(text, "wchar: ")};
}

namespace {

// Each reading of the counts is one read call of its own, counted by the next; measured at start.
const IoCounts g_reading = [] {
  const IoCounts first = ReadIoCounts();
  return Difference(ReadIoCounts(), first);
}();

}  // namespace

IoCounts IoSince(const IoCounts& before) { return Difference(Difference(ReadIoCounts(), before), g_reading); }
