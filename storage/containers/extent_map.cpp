/*
 * Maps byte positions in a stream to places in the paged file through a run of extents per record.
 * The records share two parallel arrays, the extents and their running byte ends, and each record
 * with extents owns one contiguous slice of both. Load checks and rebuilds this from the item's
 * stream; Grow and Release then trade regions with the host and edit the slices through Append and
 * Truncate, which may compact the arrays; Flush writes the whole map back after a change. Within a
 * record the whole-block extents come first, up to lastBig, followed by a tail shorter than one
 * block.
 */
#include "storage/containers/extent_map.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/allocation.h"
#include "platform/byte_order.h"
#include "storage/containers/buddy_page_allocator.h"
#include "storage/containers/paged_file.h"

namespace {

constexpr int64_t kPage = PAGED_PAGE_SIZE;
constexpr int64_t kBlock = PAGED_BLOCK_SIZE;
// Records decoded per read at load.
constexpr int kRecordsPerRead = 2048;

// True when the extent has the shape and place the allocation rule gives it: a run of whole
// big blocks on a block border when big, else an aligned run of 1 to 16 pages; never page 0,
// never past the file.
bool IsExtentShape(const CExtent& extent, bool big, int64_t fileLength) {
  // A count of at least 1 also keeps the modulo by pageCount below from dividing by zero.
  if (extent.firstPage < 1 || extent.pageCount < 1) return false;
  if ((int64_t{extent.firstPage} + extent.pageCount) * kPage > fileLength) return false;
  if (big) return extent.pageCount % PAGED_PAGES_PER_BLOCK == 0 && extent.firstPage % PAGED_PAGES_PER_BLOCK == 0;
  // A 4-page run may start at page 4, 8 or 12, but not at 6.
  return BuddySizeIndex(extent.pageCount) >= 0 && extent.firstPage % extent.pageCount == 0;
}

}  // namespace

// Changes not yet flushed are dropped, and with no host Grow and Release return 0 until a Load
// succeeds.
void CExtentMap::Reset() {
  m_host = nullptr;
  m_stream.reset();
  m_records.clear();
  m_extents.clear();
  m_ends.clear();
  m_unused = 0;
  m_extentOffset = 0;
  m_recordOffset = 0;
  m_changed = false;
}

// Only the slice at the arrays' end can grow in place; another one is first copied there, and its
// old slots count as unused until compaction. The ends count from the record's own start, so they
// are copied unchanged. The record must be an element of m_records, or compaction would not update
// its first.
void CExtentMap::Append(Record* record, CExtent extent) {
  if (record->first + record->count != m_extents.size()) {
    const size_t first = m_extents.size();
    for (size_t e = record->first; e < record->first + record->count; ++e) {
      m_extents.push_back(m_extents[e]);
      m_ends.push_back(m_ends[e]);
    }
    m_unused += record->count;
    record->first = first;
  }
  m_extents.push_back(extent);
  record->allocated += int64_t{extent.pageCount} * kPage;
  m_ends.push_back(record->allocated);
  ++record->count;
  // Compaction copies count entries per record, so the new extent has to be counted by now.
  // record->first may differ afterwards.
  CompactIfSparse();
}

void CExtentMap::Truncate(Record* record, size_t keep) {
  if (keep >= record->count) return;
  if (record->first + record->count == m_extents.size()) {
    m_extents.resize(record->first + keep);
    m_ends.resize(record->first + keep);
  } else {
    // Slots in the middle can't be cut off without moving later slices, so they are only counted
    // here.
    m_unused += record->count - keep;
  }
  record->count = keep;
  // The ends are running sums, so the last one kept is the new allocation. It is read before
  // compaction can move it.
  record->allocated = keep == 0 ? 0 : m_ends[record->first + keep - 1];
  CompactIfSparse();
}

// Rewrites the slices without gaps, in record order. Spans and indices into the old arrays are
// stale afterwards, but Record pointers stay good, as m_records itself is not resized.
void CExtentMap::CompactIfSparse() {
  // With 10 slots, 5 unused ones are left alone, while 6 lead to a rebuild with the 4 live ones.
  if (m_unused <= m_extents.size() / 2) return;
  std::vector<CExtent> extents;
  std::vector<int64_t> ends;
  extents.reserve(m_extents.size() - m_unused);
  ends.reserve(m_extents.size() - m_unused);
  for (Record& record : m_records) {
    const size_t first = extents.size();
    extents.insert(extents.end(), m_extents.begin() + record.first, m_extents.begin() + record.first + record.count);
    ends.insert(ends.end(), m_ends.begin() + record.first, m_ends.begin() + record.first + record.count);
    record.first = first;
  }
  m_extents.swap(extents);
  m_ends.swap(ends);
  m_unused = 0;
}

// Returns 1 with the map filled, or 0 with it empty: whatever was loaded before is gone even when
// the new item can't be read.
int CExtentMap::Load(CExtentMapHost* host, int itemId) {
  Reset();
  std::unique_ptr<CStream> stream = host ? host->OpenItemStream(itemId) : nullptr;
  if (!stream) return 0;
  const int64_t size = stream->GetSize();
  uint8_t head[EXTENT_MAP_HEADER_SIZE];
  if (size < EXTENT_MAP_HEADER_SIZE || stream->ReadAt(0, head, EXTENT_MAP_HEADER_SIZE) != EXTENT_MAP_HEADER_SIZE) {
    return 0;
  }
  if (orvi::LoadLE32(head) != EXTENT_MAP_MAGIC) return 0;
  const uint32_t extentOffset = orvi::LoadLE32(head + 4);
  const uint32_t recordOffset = orvi::LoadLE32(head + 8);
  const auto extentCount = static_cast<int32_t>(orvi::LoadLE32(head + 12));
  const auto recordCount = static_cast<int32_t>(orvi::LoadLE32(head + 16));
  if (extentCount < 0 || recordCount < 0) return 0;
  // Each array must lie inside the item, after the header.
  auto inside = [size](uint32_t offset, int32_t count, int width) {
    // The sum is taken in 64 bits, so a large offset can't wrap round. An empty array may carry
    // any offset, which Encode keeps as it was.
    return count == 0 || (offset >= EXTENT_MAP_HEADER_SIZE && offset + int64_t{count} * width <= size);
  };
  const int64_t extentsLength = int64_t{extentCount} * EXTENT_MAP_EXTENT_SIZE;
  if (!inside(extentOffset, extentCount, EXTENT_MAP_EXTENT_SIZE) ||
      !inside(recordOffset, recordCount, EXTENT_MAP_RECORD_SIZE) || extentsLength > INT_MAX) {
    return 0;
  }
  std::vector<uint8_t> extentBytes(static_cast<size_t>(extentsLength));
  const int n = static_cast<int>(extentsLength);
  if (n > 0 && stream->ReadAt(extentOffset, extentBytes.data(), n) != n) return 0;
  // The records are read piece by piece: a store's worth of them is never held as bytes.
  m_host = host;
  const int64_t fileLength = host->FileLength();
  m_records.reserve(static_cast<size_t>(recordCount));
  // A file Flush wrote gives every extent to one record; the arrays grow past this only
  // when records share extents.
  m_extents.reserve(static_cast<size_t>(extentCount));
  m_ends.reserve(static_cast<size_t>(extentCount));
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(recordCount, kRecordsPerRead)) * EXTENT_MAP_RECORD_SIZE);
  for (int32_t first = 0; first < recordCount; first += kRecordsPerRead) {
    const int records = std::min(recordCount - first, kRecordsPerRead);
    const int length = records * EXTENT_MAP_RECORD_SIZE;
    if (stream->ReadAt(recordOffset + int64_t{first} * EXTENT_MAP_RECORD_SIZE, piece.data(), length) != length ||
        !ReadRecords(piece.data(), records, extentBytes.data(), extentCount, fileLength)) {
      // Some records may already be in place when a later piece fails, so the map is emptied
      // again.
      Reset();
      return 0;
    }
  }
  m_stream = std::move(stream);
  m_extentOffset = extentOffset;
  m_recordOffset = recordOffset;
  return 1;
}

// Decodes one piece of the record array and appends to m_records. On false the record that failed
// is already in there, so the caller must reset the map.
bool CExtentMap::ReadRecords(const uint8_t* records, int32_t recordCount, const uint8_t* extents, int32_t extentCount,
                             int64_t fileLength) {
  for (int32_t i = 0; i < recordCount; ++i) {
    const uint8_t* r = records + static_cast<size_t>(i) * EXTENT_MAP_RECORD_SIZE;
    const auto first = static_cast<int32_t>(orvi::LoadLE32(r));
    const auto count = static_cast<int32_t>(orvi::LoadLE32(r + 4));
    Record& record = m_records.emplace_back();
    record.itemId = static_cast<int32_t>(orvi::LoadLE32(r + 8));
    record.lastBig = static_cast<int32_t>(orvi::LoadLE32(r + 12));
    // Starting at the arrays' end lets each Append below extend the slice in place, so loading
    // leaves no unused slots.
    record.first = m_extents.size();
    const uint32_t storedAllocation = orvi::LoadLE32(r + 16);
    if (first < 0 || count < 0 || int64_t{first} + count > extentCount) return false;
    // lastBig is an index within the record's own extents; -1 means that none of them is a
    // whole-block run.
    if (record.lastBig < -1 || record.lastBig >= count) return false;
    // The small extents must add up to less than a block, because Grow takes allocated % kBlock as
    // the length of the tail.
    int64_t tailPages = 0;
    for (int32_t e = 0; e < count; ++e) {
      const uint8_t* x = extents + static_cast<size_t>(first + e) * EXTENT_MAP_EXTENT_SIZE;
      const CExtent extent{static_cast<int32_t>(orvi::LoadLE32(x)), static_cast<int32_t>(orvi::LoadLE32(x + 4))};
      const bool big = e <= record.lastBig;
      if (!IsExtentShape(extent, big, fileLength)) return false;
      if (!big) tailPages += extent.pageCount;
      Append(&record, extent);
    }
    // The allocation is the extents' sum in 64 bits; the file keeps its low 32 bits.
    if (tailPages >= PAGED_PAGES_PER_BLOCK || static_cast<uint32_t>(record.allocated) != storedAllocation) return false;
  }
  return true;
}

// Returns the new record's number, 1 for the first stream of an empty map, or -1 at the limit. The
// vector may move its records here, so no Record pointer may be kept across the call.
int CExtentMap::AddStream(int itemId) {
  if (m_records.size() >= static_cast<size_t>(INT_MAX / EXTENT_MAP_RECORD_SIZE)) return -1;
  // Record 0 stands in for "no record", so no directory location of 0 names one.
  if (m_records.empty()) m_records.emplace_back();
  Record record;
  record.itemId = itemId;
  record.first = m_extents.size();
  m_records.push_back(record);
  m_changed = true;
  return RecordCount() - 1;
}

// Returns the file offset of a byte of the stream, with left set to the bytes from there to the
// end of its extent. A position at or past the allocation gives -1 and a left of 0.
int64_t CExtentMap::Locate(int record, int64_t position, int64_t* left) const {
  *left = 0;
  if (!Valid(record)) return -1;
  const Record& r = m_records[record];
  if (position < 0 || position >= r.allocated) return -1;
  const std::span<const int64_t> ends(m_ends.data() + r.first, r.count);
  // Finds the first end above position. With ends at 4 and 6 pages, a position of exactly 4 pages
  // gives i = 1, the start of the second extent. The check against allocated ensures that such an
  // end exists.
  const size_t i = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), position) - ends.begin());
  const int64_t start = i == 0 ? 0 : ends[i - 1];
  *left = ends[i] - position;
  return int64_t{m_extents[r.first + i].firstPage} * kPage + (position - start);
}

// Replaces the tail and the whole blocks now wanted by one run. With 32-page blocks, a tail of 20
// pages and 50 more wanted give a run of 64 and leave *n at 6. On false the record is unchanged,
// since the old tail is released only after its bytes are copied.
bool CExtentMap::GrowByBlocks(Record* record, int64_t tail, int64_t* n) {
  const int64_t blocks = (tail + *n) / kBlock * kBlock;
  const int64_t region = m_host->AllocateRegion(blocks);
  if (region == 0) return false;
  if (tail > 0) {
    // The item's bytes in the tail move to the start of the new run.
    const int64_t tailStart = record->allocated - tail;
    std::unique_ptr<CStream> item = m_host->OpenItemStream(record->itemId);
    // The item may be shorter than its allocation, so only bytes that exist are copied; zero or
    // less means that none lie in the tail.
    const int64_t used = item ? std::min(item->GetSize(), record->allocated) - tailStart : 0;
    if (used > 0) {
      std::vector<uint8_t> bytes(static_cast<size_t>(used));
      const int n32 = static_cast<int>(used);
      if (item->ReadAt(tailStart, bytes.data(), n32) != n32 || m_host->WriteRegion(region, bytes.data(), n32) != n32) {
        m_host->ReleaseRegion(region, blocks);
        return false;
      }
    }
    const size_t keep = static_cast<size_t>(record->lastBig + 1);
    // The regions are released while the slice still lists them; Truncate then forgets them.
    for (size_t e = record->first + keep; e < record->first + record->count; ++e) {
      const CExtent& extent = m_extents[e];
      m_host->ReleaseRegion(int64_t{extent.firstPage} * kPage, int64_t{extent.pageCount} * kPage);
    }
    Truncate(record, keep);
  }
  Append(record, {static_cast<int32_t>(region / kPage), static_cast<int32_t>(blocks / kPage)});
  // After the truncation the new run is the last extent and directly follows the earlier
  // whole-block ones, so the order that lastBig relies on holds.
  record->lastBig = static_cast<int32_t>(record->count) - 1;
  *n = (tail + *n) % kBlock;
  return true;
}

// Adds bytes, a positive multiple of the page size, to the record's allocation. On 0 from a failed
// allocation, extents added by earlier passes stay with the record.
int CExtentMap::Grow(int record, int64_t bytes) {
  if (!Valid(record) || record == 0 || !m_host || bytes <= 0 || bytes % kPage != 0) return 0;
  Record& r = m_records[record];
  int64_t n = bytes;
  while (n > 0) {
    const int64_t tail = r.allocated % kBlock;
    if (tail + n < kBlock) {
      // The tail grows by the largest power-of-two page run not above what is left.
      int64_t run = RoundAllocationSize(n);
      // With 5 pages left, the size rounds up to 8 and is halved to 4; the next pass takes the
      // last page.
      if (run != n) run /= 2;
      const int64_t region = m_host->AllocateRegion(run);
      if (region == 0) return 0;
      // Set on each pass rather than at the end, so that growth cut short by a later failure is
      // still flushed.
      m_changed = true;
      Append(&r, {static_cast<int32_t>(region / kPage), static_cast<int32_t>(run / kPage)});
      n -= run;
    } else {
      // This leaves no tail and less than a block to add, so later passes take the branch above.
      if (!GrowByBlocks(&r, tail, &n)) return 0;
      m_changed = true;
    }
  }
  return 1;
}

// The record itself stays, empty, and keeps its number, so the numbers of other records don't
// shift.
int CExtentMap::Release(int record) {
  if (!Valid(record) || record == 0 || !m_host) return 0;
  Record& r = m_records[record];
  for (const CExtent& extent : Extents(record)) {
    m_host->ReleaseRegion(int64_t{extent.firstPage} * kPage, int64_t{extent.pageCount} * kPage);
  }
  if (r.count > 0) m_changed = true;
  Truncate(&r, 0);
  r.lastBig = -1;
  return 1;
}

// Writes the header, the live extents and then the records. An array that is empty keeps the
// offset last loaded or written.
std::vector<uint8_t> CExtentMap::Encode() const {
  const size_t extents = m_extents.size() - m_unused;
  uint32_t extentOffset = m_extentOffset;
  uint32_t recordOffset = m_recordOffset;
  if (extents > 0) extentOffset = EXTENT_MAP_HEADER_SIZE;
  if (!m_records.empty())
    recordOffset = static_cast<uint32_t>(EXTENT_MAP_HEADER_SIZE + EXTENT_MAP_EXTENT_SIZE * extents);
  std::vector<uint8_t> out;
  out.reserve(EXTENT_MAP_HEADER_SIZE + EXTENT_MAP_EXTENT_SIZE * extents + EXTENT_MAP_RECORD_SIZE * m_records.size());
  orvi::AppendLE32(&out, EXTENT_MAP_MAGIC);
  orvi::AppendLE32(&out, extentOffset);
  orvi::AppendLE32(&out, recordOffset);
  orvi::AppendLE32(&out, static_cast<uint32_t>(extents));
  orvi::AppendLE32(&out, static_cast<uint32_t>(m_records.size()));
  for (const Record& r : m_records) {
    for (const CExtent& e : RunOf(r)) {
      orvi::AppendLE32(&out, static_cast<uint32_t>(e.firstPage));
      orvi::AppendLE32(&out, static_cast<uint32_t>(e.pageCount));
    }
  }
  // The slices' places in memory are not stored: first is counted anew in the order the extents
  // were written. Counts of 0, 3 and 2 give firsts of 0, 0 and 3.
  uint32_t first = 0;
  for (const Record& r : m_records) {
    orvi::AppendLE32(&out, first);
    orvi::AppendLE32(&out, static_cast<uint32_t>(r.count));
    orvi::AppendLE32(&out, static_cast<uint32_t>(r.itemId));
    orvi::AppendLE32(&out, static_cast<uint32_t>(r.lastBig));
    orvi::AppendLE32(&out, static_cast<uint32_t>(r.allocated));  // the low 32 bits
    first += static_cast<uint32_t>(r.count);
  }
  return out;
}

// Returns 1 at once when nothing changed, even without a stream. After a failed write m_changed
// stays set, so the next call tries again.
int CExtentMap::Flush() {
  if (!m_changed) return 1;
  if (!m_stream) return 0;
  const std::vector<uint8_t> bytes = Encode();
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return 0;
  const int n = static_cast<int>(bytes.size());
  if (m_stream->WriteAt(0, bytes.data(), n) != n) return 0;
  MarkWritten();
  return 1;
}

// Has to derive the offsets just as Encode does, and before the arrays change again, so that the
// members match what was written.
void CExtentMap::MarkWritten() {
  const size_t extents = m_extents.size() - m_unused;
  if (extents > 0) m_extentOffset = EXTENT_MAP_HEADER_SIZE;
  if (!m_records.empty())
    m_recordOffset = static_cast<uint32_t>(EXTENT_MAP_HEADER_SIZE + EXTENT_MAP_EXTENT_SIZE * extents);
  m_changed = false;
}

// An invalid record gives an empty span. The span points into the shared arrays, so growing or
// releasing any record may invalidate it.
std::span<const CExtent> CExtentMap::Extents(int record) const {
  return Valid(record) ? RunOf(m_records[static_cast<size_t>(record)]) : std::span<const CExtent>();
}

std::span<const CExtent> CExtentMap::RunOf(const Record& record) const {
  // An empty run's first may lie past the arrays' end after a truncation.
  if (record.count == 0) return {};
  return {m_extents.data() + record.first, record.count};
}
