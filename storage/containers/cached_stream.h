// CCachedStream: a CStream that keeps 4096-byte pages of a lower stream in a CPageCache and
// writes changed pages back in bulk (at Flush, at Close, or when the cache runs out of clean
// slots).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/critical_section.h"
#include "platform/thread_annotations.h"
#include "storage/containers/page_cache.h"
#include "storage/containers/stream.h"

// Every member takes the stream's lock for the whole call, so any thread may call it. Locks
// are taken in the order: this stream's, the cache's, the hash's.
// The size is that of the lower stream: a write past it grows the lower stream first, and a
// read stops at it.
class CCachedStream : public CStream {
 public:
  // Takes the lower stream (closed); the cache of cacheBytes (at least 10 pages) is made at Open.
  CCachedStream(std::unique_ptr<CStream> lower, int cacheBytes);
  // Closes (flushing) when open.
  ~CCachedStream() override;

  // The count written: n, or less when the stream was opened without a write flag, the lower
  // stream cannot grow, a page cannot be read, or no slot can be freed.
  int Write(const void* data, int n) override;
  // The count delivered, cut at the lower stream's size; less when a page cannot be read.
  int Read(void* buffer, int n) override;
  int IsOpen() override;
  // Flushes, closes the lower stream and drops the cache. 1, or 0 when not open or when the
  // flush or the lower close failed.
  int Close() override;
  // Opens the lower stream and makes the cache. The lower stream's result.
  int Open(const CString& path, int flags) override;
  // Writes every dirty page back, then flushes the lower stream. 1, or 0 when closed or a
  // write failed (the pages that could not be written stay dirty).
  int Flush() override;
  int64_t Tell() override;
  int SetSize(int64_t size) override;
  int64_t GetSize() override;
  int Seek(int64_t offset, int origin) override;
  // The lower stream's status: every failure of this stream is one of the lower stream's.
  StoreStatus status() override;

  // The cache while open, else null (tests, which look between calls: outside the lock analysis).
  CPageCache* GetCache() NO_THREAD_SAFETY_ANALYSIS { return m_cache.get(); }

 private:
  // The slot holding page, loading it from the lower stream when it is not cached, or mapping
  // it without a read when the write about to happen covers all of its bytes that exist. -1
  // when the page cannot be read whole or no slot is free.
  int SlotForPage(int64_t page, bool coversExistingBytes) REQUIRES(m_lock);

  CCriticalSection m_lock;
  std::unique_ptr<CStream> m_lower GUARDED_BY(m_lock);
  std::unique_ptr<CPageCache> m_cache GUARDED_BY(m_lock);
  const int m_cacheBytes;
  int64_t m_position GUARDED_BY(m_lock) = 0;
  int64_t m_lowerSize GUARDED_BY(m_lock) = 0;  // the lower stream's size; only this stream changes it
  bool m_writable GUARDED_BY(m_lock) = false;  // opened with a write flag, else writes are refused
};
