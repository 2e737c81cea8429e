// CBufferedDataStream: a column's data stream seen through memory. Values are appended at the
// stream's end and a block once written never moves, so the stream is read through a cache of
// pages that stay valid (only the page holding the written end grows, and is dropped when it
// does), and appends gather in a buffer that goes to the stream in large pieces: when it fills
// and at WriteOut, which the table's flush calls before it writes the rows. Reads of buffered
// bytes are answered from the buffer. Memory: at most the page limit for the cache (pages are
// dropped in clock order), 4 bytes per page of the stream for the page table, and
// APPEND_BUFFER_BYTES (and one write) for the buffer. The stream must change only through this
// object while it is in use (Reset after a change made around it). One thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/containers/stream.h"

class CBufferedDataStream {
 public:
  static constexpr size_t PAGE_BYTES = size_t{16} << 10;
  // The cache limit a column store takes.
  static constexpr size_t DEFAULT_CACHE_BYTES = size_t{64} << 20;
  // The buffer is written out once it holds this much.
  static constexpr size_t APPEND_BUFFER_BYTES = size_t{1} << 20;

  // stream is borrowed and must outlive the object; cacheBytes bounds the pages held (at least
  // one page is held while it is read).
  explicit CBufferedDataStream(CStream* stream, size_t cacheBytes = DEFAULT_CACHE_BYTES);

  // The stream's size with the buffered bytes.
  int64_t GetSize();
  // Copies the n bytes at offset into buffer. False, buffer undefined, when they do not lie
  // within GetSize() or a read of the stream fails.
  bool Read(int64_t offset, void* buffer, size_t n);
  // Writes n bytes at offset: at or inside the buffered end they join the buffer (written out
  // when it is full), below it they are written at once. False when a write failed; bytes
  // that reached the buffer stay there for the next WriteOut.
  bool Write(int64_t offset, const void* data, size_t n);
  // Write at GetSize() of n bytes that fill(uint8_t*) writes straight into the buffer.
  template <typename Fill>
  bool Append(size_t n, const Fill& fill) {
    const size_t at = m_buffered;
    MakeRoom(at + n);
    fill(m_buffer.data() + at);
    m_buffered = at + n;
    return m_buffered < APPEND_BUFFER_BYTES || WriteOut();
  }
  // Writes the buffered bytes to the stream in one piece. True when written or none were
  // buffered; false leaves them buffered.
  bool WriteOut();
  // Forgets the pages, the buffer and the size, as after the stream changed elsewhere.
  void Reset();
  // The bytes held in cached pages.
  size_t GetCachedBytes() const { return m_cachedBytes; }

 private:
  struct Page {
    int64_t index = -1;          // -1: the slot is free
    std::vector<uint8_t> bytes;  // the stream's bytes from index x PAGE_BYTES, up to its end
    bool referenced = false;     // read since the clock hand last passed
  };

  // The size written to the stream (read from it on first use).
  int64_t StoredSize();
  // Grows the buffer to hold at least n bytes. It never shrinks while in use, so that the bytes
  // of a full buffer are zeroed once, not at every refill.
  void MakeRoom(size_t n) {
    if (m_buffer.size() < n) m_buffer.resize(std::max(n, 2 * m_buffer.size()));
  }
  // The cached page of that index, read from the stream when missing; null when the read
  // fails. The page stays valid until the next call that may read a page.
  const Page* PageAt(int64_t index);
  void DropPage(int64_t index);
  // Drops the first page the clock hand finds not read since it last passed.
  void EvictPage();
  // Brings the bytes of cached pages in [offset, offset + n) up to date with data.
  void PatchPages(int64_t offset, const uint8_t* data, size_t n);

  CStream* const m_stream;
  const size_t m_cacheLimit;
  int64_t m_storedSize = -1;
  std::vector<uint8_t> m_buffer;  // its first m_buffered bytes: the bytes from m_storedSize on
  size_t m_buffered = 0;
  std::vector<Page> m_slots;
  std::vector<int32_t> m_slotOfPage;  // by page index: its slot, or -1
  std::vector<int32_t> m_freeSlots;
  size_t m_hand = 0;  // the slot the clock looks at next
  size_t m_cachedBytes = 0;
  int32_t m_lastSlot = -1;  // the page found last: the next read often wants it too
};
