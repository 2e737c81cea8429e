/*
 * Copies bytes between the caller and a write-back page cache laid over a lower stream. Read and
 * Write cut a request at page boundaries, get a slot for each piece from SlotForPage and copy
 * while the slot is pinned; changed pages reach the lower stream at write-back. A non-null m_cache
 * marks the stream as open. m_lowerSize mirrors the lower stream's size and bounds reads, so it is
 * fetched again after a size change. Members call each other with m_lock held, so the lock must be
 * re-entrant.
 */
#include "storage/containers/cached_stream.h"

#include <algorithm>
#include <cstring>

#include "common/scoped_lock.h"
#include "storage/containers/stdio_file_stream.h"

CCachedStream::CCachedStream(std::unique_ptr<CStream> lower, int cacheBytes)
    : m_lower(std::move(lower)), m_cacheBytes(cacheBytes) {}

CCachedStream::~CCachedStream() {
  if (m_cache) Close();
}

int CCachedStream::Open(const CString& path, int flags) {
  CScopedLock lock(&m_lock);
  // Dirty pages belong to the file the lower stream has open now, so they go back before it opens
  // another.
  if (m_cache) Close();
  if (!m_lower) return 0;
  const int result = m_lower->Open(path, flags);
  if (!result) return result;
  m_cache = std::make_unique<CPageCache>(m_lower.get(), m_cacheBytes);
  m_position = 0;
  m_lowerSize = m_lower->GetSize();
  m_writable = (flags & (OPEN_WRITE | OPEN_READWRITE)) != 0;
  return result;
}

int CCachedStream::IsOpen() {
  CScopedLock lock(&m_lock);
  return m_cache && m_lower->IsOpen() ? 1 : 0;
}

int CCachedStream::Close() {
  CScopedLock lock(&m_lock);
  if (!m_cache) return 0;
  bool ok = Flush() != 0;
  // The lower Close stands left of the && so that a failed flush cannot skip it; the cache, with
  // any page still dirty, is dropped either way.
  ok = m_lower->Close() != 0 && ok;
  m_cache.reset();
  m_position = 0;
  m_lowerSize = 0;
  return ok ? 1 : 0;
}

int CCachedStream::Flush() {
  CScopedLock lock(&m_lock);
  if (!m_cache) return 0;
  bool ok = m_cache->WriteBack();
  ok = m_lower->Flush() != 0 && ok;
  return ok ? 1 : 0;
}

int64_t CCachedStream::Tell() {
  CScopedLock lock(&m_lock);
  return m_cache ? m_position : 0;
}

int64_t CCachedStream::GetSize() {
  CScopedLock lock(&m_lock);
  return m_cache ? m_lowerSize : 0;
}

int CCachedStream::SetSize(int64_t size) {
  CScopedLock lock(&m_lock);
  if (!m_cache) return 0;
  const int result = m_lower->SetSize(size);
  // Asked for even after a failure, since the lower stream may have changed its size before
  // failing.
  m_lowerSize = m_lower->GetSize();
  return result;
}

int CCachedStream::Seek(int64_t offset, int origin) {
  CScopedLock lock(&m_lock);
  if (!m_cache) return 0;
  int64_t p;
  if (!ResolveSeekPosition(offset, origin, m_position, m_lowerSize, &p)) return 0;
  m_position = p;
  return 1;
}

int CCachedStream::SlotForPage(int64_t page, bool coversExistingBytes) {
  int slot = m_cache->FindSlot(page);
  if (slot >= 0) return slot;
  const int64_t start = page * CACHE_PAGE_SIZE;
  // With a size of 10000, page 2 starts at 8192 and has 1808 existing bytes; page 3 starts at
  // 12288, clamps to 0 and needs no read.
  const int64_t existing = std::clamp<int64_t>(m_lowerSize - start, 0, CACHE_PAGE_SIZE);
  if (coversExistingBytes || existing == 0) return m_cache->NewPage(page);
  uint8_t buffer[CACHE_PAGE_SIZE];
  // A page that does not read whole is not cached: zeros in its place would later be
  // written back over the real bytes.
  if (m_lower->ReadAt(start, buffer, static_cast<int>(existing)) != existing) return -1;
  return m_cache->LoadPage(buffer, static_cast<int>(existing), page);
}

int CCachedStream::Read(void* buffer, int n) {
  CScopedLock lock(&m_lock);
  if (!m_cache || n <= 0 || m_position >= m_lowerSize) return 0;
  const int total = static_cast<int>(std::min<int64_t>(n, m_lowerSize - m_position));
  auto* out = static_cast<uint8_t*>(buffer);
  int done = 0;
  while (done < total) {
    const int64_t p = m_position + done;
    const int64_t page = p / CACHE_PAGE_SIZE;
    const int offset = static_cast<int>(p % CACHE_PAGE_SIZE);
    const int take = std::min(total - done, CACHE_PAGE_SIZE - offset);
    const int slot = SlotForPage(page, false);
    if (slot < 0) break;
    const uint8_t* bytes = m_cache->Pin(slot);
    std::memcpy(out + done, bytes + offset, static_cast<size_t>(take));
    m_cache->Unpin(slot);
    done += take;
  }
  m_position += done;
  return done;
}

int CCachedStream::Write(const void* data, int n) {
  CScopedLock lock(&m_lock);
  if (!m_cache || !m_writable || n <= 0 || m_position > INT64_MAX - n) return 0;
  const int64_t end = m_position + n;
  // Coverage is judged by the size before growth, as the bytes just added hold nothing to keep.
  const int64_t oldSize = m_lowerSize;
  if (end > m_lowerSize) {
    // Grown first, so that the size always covers what the cache holds and write-back
    // never has to extend the file.
    if (!m_lower->SetSize(end)) {
      m_lowerSize = m_lower->GetSize();
      return 0;
    }
    m_lowerSize = m_lower->GetSize();
    if (m_lowerSize < end) return 0;
  }
  const auto* in = static_cast<const uint8_t*>(data);
  int done = 0;
  while (done < n) {
    const int64_t p = m_position + done;
    const int64_t page = p / CACHE_PAGE_SIZE;
    const int offset = static_cast<int>(p % CACHE_PAGE_SIZE);
    const int length = std::min(n - done, CACHE_PAGE_SIZE - offset);
    // With oldSize 10000, writing 8192 to 10100 covers page 2, because it starts at offset 0 and
    // ends past 10000; a write from 8200 has to load the page first.
    const int64_t start = page * CACHE_PAGE_SIZE;
    // No read is needed when the write covers every byte of the page that existed before it.
    const bool covers = start >= oldSize || (offset == 0 && start + length >= oldSize) || length == CACHE_PAGE_SIZE;
    const int slot = SlotForPage(page, covers);
    if (slot < 0) break;
    uint8_t* bytes = m_cache->Pin(slot);
    std::memcpy(bytes + offset, in + done, static_cast<size_t>(length));
    m_cache->SetDirty(slot, 1);
    m_cache->Unpin(slot);
    done += length;
  }
  // After a break the position passes only the bytes that reached the cache, though the lower
  // stream may already have grown.
  m_position += done;
  return done;
}

StoreStatus CCachedStream::status() {
  CScopedLock lock(&m_lock);
  return m_lower ? m_lower->status() : StoreStatus();
}
