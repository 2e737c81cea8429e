// CStream: the byte stream with 64-bit positions through which every layer of the storage
// engine reads and writes, and the open flags shared by streams and item stores.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "storage/containers/store_status.h"

// Open flags, combined as bits.
constexpr int OPEN_READ = 1;
constexpr int OPEN_WRITE = 2;
// Create a new, empty file (a segmented file first removes its old base file and volumes).
constexpr int OPEN_CREATE = 4;
// Read and write an existing file.
constexpr int OPEN_READWRITE = 8;
// A flush also forces the written data to the device.
constexpr int OPEN_COMMIT = 16;

// Seek origins.
constexpr int SEEK_FROM_START = 0;
constexpr int SEEK_FROM_CURRENT = 1;
constexpr int SEEK_FROM_END = 2;

// A stream is used by one owner at a time; the kinds document their own locking. Streams
// handed out by an item store belong to the caller and are deleted through the virtual
// destructor; one that outlives its store reports closed and fails every operation.
class CStream {
 public:
  CStream() = default;
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // --- Reserved slots: every kind does nothing and returns 0. ---
  virtual int Reserved1() { return 0; }
  virtual int Reserved2() { return 0; }
  virtual int Reserved3() { return 0; }
  // --- End of the reserved slots. ---

  // Writes n bytes at the position and advances the position by the bytes written.
  // Returns the count written: n on success, less (down to 0) when the write failed part
  // way or the stream is closed; n < 0 writes nothing and returns 0.
  virtual int Write(const void* data, int n) = 0;
  // Reads up to n bytes at the position into buffer, advances the position by the count
  // delivered and returns it (0 at the end, when closed, on error or for n <= 0).
  virtual int Read(void* buffer, int n) = 0;
  // Nonzero while the stream is usable.
  virtual int IsOpen() = 0;
  // File streams: closes the file; 1, or 0 when not open or when closing reported an error.
  // Item streams do nothing and return 0.
  virtual int Close() = 0;
  // File streams: opens the file at path with the flags; 1 on success, 0 on failure with
  // the stream closed. Item streams cannot be opened by path and return 0.
  virtual int Open(const CString& path, int flags) = 0;
  // Pushes buffered data out (to the device with OPEN_COMMIT). 1 on success, 0 when closed
  // or when the data could not be written.
  virtual int Flush() = 0;
  // The position; 0 when closed.
  virtual int64_t Tell() = 0;
  // File streams grow to size (never shrink); item streams take the size exactly. 1 on
  // success, 0 when closed or when the stream could not be brought to the size.
  virtual int SetSize(int64_t size) = 0;
  // The size in bytes; 0 when closed.
  virtual int64_t GetSize() = 0;
  // Moves to offset from origin (SEEK_FROM_START, SEEK_FROM_CURRENT, SEEK_FROM_END). 1 on
  // success; 0 when closed, for a bad origin or a position that cannot be reached, the
  // position then unchanged.
  virtual int Seek(int64_t offset, int origin) = 0;
  // File streams close their file; an item stream only frees itself.
  virtual ~CStream() = default;
  // Why a call answered 0 or came up short: the first failure of the stream since its open
  // (kept through its close, so that a failed Close can say why), or of the store an item
  // stream belongs to; success when none was met. Kinds that never fail keep success.
  virtual StoreStatus status() { return {}; }

  // Reads n bytes at offset from the start: the count delivered. n == 0 returns 0 without
  // touching the position; n < 0, or a Seek that fails, returns 0 and reads nothing.
  int ReadAt(int64_t offset, void* buffer, int n);
  // Writes n bytes at offset from the start: the count written (n on success). n == 0
  // returns 0 without touching the position; n < 0, or a Seek that fails, returns 0 and
  // writes nothing.
  int WriteAt(int64_t offset, const void* data, int n);
};
