/*
 * Splits the stream at its stored size: bytes below it are read through cached pages, bytes from
 * it on lie in the append buffer. Read takes the pages first and then the buffer, Write chooses
 * its route by where the range falls, and WriteOut moves the buffered bytes below the boundary. A
 * cached page is not compared with the stream again, so the code that changes stored bytes also
 * patches or drops the pages concerned. Pages live in reusable slots, found through a table by
 * page index and given up by a clock hand.
 */
#include "storage/tables/buffered_data_stream.h"

#include <algorithm>
#include <cstring>

#include "storage/tables/stream_bytes.h"

namespace {

constexpr int64_t kPageBytes = static_cast<int64_t>(CBufferedDataStream::PAGE_BYTES);

}  // namespace

CBufferedDataStream::CBufferedDataStream(CStream* stream, size_t cacheBytes)
    : m_stream(stream), m_cacheLimit(cacheBytes) {}

int64_t CBufferedDataStream::StoredSize() {
  if (m_storedSize < 0) m_storedSize = m_stream->GetSize();
  return m_storedSize;
}

int64_t CBufferedDataStream::GetSize() { return StoredSize() + static_cast<int64_t>(m_buffered); }

bool CBufferedDataStream::Read(int64_t offset, void* buffer, size_t n) {
  const int64_t size = GetSize();
  // n is compared with what is left, not offset + n with the size, so a huge n cannot overflow.
  // With size 100 and offset 90, n = 10 passes and 11 fails.
  if (offset < 0 || offset > size || n > static_cast<uint64_t>(size - offset)) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  const int64_t stored = StoredSize();
  while (n > 0 && offset < stored) {
    const Page* page = PageAt(offset / kPageBytes);
    const size_t at = static_cast<size_t>(offset % kPageBytes);
    if (!page || at >= page->bytes.size()) return false;
    const size_t piece = std::min(n, page->bytes.size() - at);
    std::memcpy(out, page->bytes.data() + at, piece);
    out += piece;
    offset += static_cast<int64_t>(piece);
    n -= piece;
  }
  // Bytes still wanted here start at or past the stored size. With 100 stored, a read of 10 at 95
  // takes 5 from the page and 5 from the start of the buffer.
  if (n > 0) std::memcpy(out, m_buffer.data() + (offset - stored), n);
  return true;
}

bool CBufferedDataStream::Write(int64_t offset, const void* data, size_t n) {
  if (offset < 0) return false;
  const int64_t stored = StoredSize();
  const int64_t end = offset + static_cast<int64_t>(n);
  if (offset >= stored && offset <= GetSize()) {
    const size_t at = static_cast<size_t>(offset - stored);
    MakeRoom(at + n);
    if (n > 0) std::memcpy(m_buffer.data() + at, data, n);
    // An overwrite inside the buffer must not shorten it: with 100 bytes buffered, 10 bytes at 20
    // leave 100, and 10 at 95 make 105.
    m_buffered = std::max(m_buffered, at + n);
    return m_buffered < APPEND_BUFFER_BYTES || WriteOut();
  }
  if (end <= stored) {
    if (!WriteExactly(m_stream, offset, data, n)) return false;
    PatchPages(offset, static_cast<const uint8_t*>(data), n);
    return true;
  }
  // Across the written end, or past the buffered end: the buffer goes first, and the size is
  // read anew after the write.
  if (!WriteOut()) return false;
  // The old end, taken before the write. The page holding it was cached short and PatchPages
  // cannot lengthen a page, so it is dropped below and read again at its new length.
  const int64_t written = StoredSize();
  const bool done = WriteExactly(m_stream, offset, data, n);
  PatchPages(offset, static_cast<const uint8_t*>(data), n);
  DropPage(written / kPageBytes);
  m_storedSize = -1;
  return done;
}

bool CBufferedDataStream::WriteOut() {
  if (m_buffered == 0) return true;
  const int64_t stored = StoredSize();
  if (!WriteExactly(m_stream, stored, m_buffer.data(), m_buffered)) return false;
  DropPage(stored / kPageBytes);  // it ended at the old end
  // Size and buffer change together and only after the write succeeded: 100 stored and 20 buffered
  // become 120 and 0, so GetSize() stays the same.
  m_storedSize = stored + static_cast<int64_t>(m_buffered);
  m_buffered = 0;
  return true;
}

void CBufferedDataStream::Reset() {
  m_storedSize = -1;
  // Buffered bytes not yet written are lost here. Assigning a new vector also gives the memory
  // back, which WriteOut does not.
  m_buffer = std::vector<uint8_t>();
  m_buffered = 0;
  m_slots.clear();
  m_slotOfPage.clear();
  m_freeSlots.clear();
  m_hand = 0;
  m_cachedBytes = 0;
  m_lastSlot = -1;
}

const CBufferedDataStream::Page* CBufferedDataStream::PageAt(int64_t index) {
  if (m_lastSlot >= 0 && m_slots[static_cast<size_t>(m_lastSlot)].index == index) {
    return &m_slots[static_cast<size_t>(m_lastSlot)];
  }
  if (static_cast<size_t>(index) < m_slotOfPage.size() && m_slotOfPage[static_cast<size_t>(index)] >= 0) {
    m_lastSlot = m_slotOfPage[static_cast<size_t>(index)];
    Page& page = m_slots[static_cast<size_t>(m_lastSlot)];
    page.referenced = true;
    return &page;
  }
  const int64_t first = index * kPageBytes;
  // The page at the end is short: with 40000 bytes stored, page 2 starts at 32768 and gets 7232.
  // The index must start below the stored size.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(kPageBytes, StoredSize() - first)));
  // Reading comes before evicting, so a failed read costs no cached page.
  if (!ReadExactly(m_stream, first, bytes.data(), bytes.size())) return nullptr;
  while (m_cachedBytes > 0 && m_cachedBytes + bytes.size() > m_cacheLimit) EvictPage();
  if (m_freeSlots.empty()) {
    m_freeSlots.push_back(static_cast<int32_t>(m_slots.size()));
    m_slots.emplace_back();
  }
  m_lastSlot = m_freeSlots.back();
  m_freeSlots.pop_back();
  if (static_cast<size_t>(index) >= m_slotOfPage.size()) m_slotOfPage.resize(static_cast<size_t>(index) + 1, -1);
  m_slotOfPage[static_cast<size_t>(index)] = m_lastSlot;
  m_cachedBytes += bytes.size();
  Page& page = m_slots[static_cast<size_t>(m_lastSlot)];
  page = Page{index, std::move(bytes), true};
  return &page;
}

// Needs at least one cached page, or the loop would not end. If all pages are marked as read, the
// first round clears the marks and the second drops the page the hand started at.
void CBufferedDataStream::EvictPage() {
  for (;;) {
    if (m_hand >= m_slots.size()) m_hand = 0;
    Page& page = m_slots[m_hand++];
    if (page.index < 0) continue;
    if (page.referenced) {
      page.referenced = false;
    } else {
      DropPage(page.index);
      return;
    }
  }
}

void CBufferedDataStream::DropPage(int64_t index) {
  if (static_cast<size_t>(index) >= m_slotOfPage.size() || m_slotOfPage[static_cast<size_t>(index)] < 0) return;
  const int32_t slot = m_slotOfPage[static_cast<size_t>(index)];
  m_slotOfPage[static_cast<size_t>(index)] = -1;
  m_cachedBytes -= m_slots[static_cast<size_t>(slot)].bytes.size();
  // An empty Page has index -1, which makes the clock hand pass the slot by, and it frees the
  // bytes.
  m_slots[static_cast<size_t>(slot)] = Page();
  m_freeSlots.push_back(slot);
  if (m_lastSlot == slot) m_lastSlot = -1;
}

void CBufferedDataStream::PatchPages(int64_t offset, const uint8_t* data, size_t n) {
  const int64_t end = offset + static_cast<int64_t>(n);
  for (int64_t index = offset / kPageBytes; index * kPageBytes < end; ++index) {
    if (static_cast<size_t>(index) >= m_slotOfPage.size()) break;
    const int32_t slot = m_slotOfPage[static_cast<size_t>(index)];
    if (slot < 0) continue;
    std::vector<uint8_t>& bytes = m_slots[static_cast<size_t>(slot)].bytes;
    const int64_t first = index * kPageBytes;
    const int64_t from = std::max(offset, first);
    // Only bytes the page already holds are patched. Ten bytes at 16380 put 4 into page 0 and the
    // other 6 into page 1.
    const int64_t to = std::min(end, first + static_cast<int64_t>(bytes.size()));
    if (from < to) std::memcpy(bytes.data() + (from - first), data + (from - offset), static_cast<size_t>(to - from));
  }
}
