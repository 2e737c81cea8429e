/*
 * Positioned reads and writes are a virtual Seek followed by Read or Write, so both move the
 * stream's position.
 */
#include "storage/containers/stream.h"

int CStream::ReadAt(int64_t offset, void* buffer, int n) {
  if (n <= 0 || offset < 0) return 0;
  if (!Seek(offset, SEEK_FROM_START)) return 0;
  return Read(buffer, n);
}

int CStream::WriteAt(int64_t offset, const void* data, int n) {
  if (n <= 0 || offset < 0) return 0;
  if (!Seek(offset, SEEK_FROM_START)) return 0;
  return Write(data, n);
}
