/*
 * Keeps each posting list in an extent of one data file and makes changes durable by writing fresh
 * tables first and the header that names them last. Short appends wait in a queue, which goes out
 * before lists are read or copied and before tables are written. An extent that a list has left
 * waits in m_held, not m_free, until a flush has synced a header without it. OpenStorage rebuilds
 * both sets from the file and refuses extents that overlap. A failed write sets m_reopen, and the
 * next flush must reopen the stream before it can commit.
 */
#include "storage/fulltext/file_posting_store.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/byte_order.h"
#include "storage/containers/segmented_file_stream.h"
#include "storage/fulltext/posting_store_path.h"

using orvi::AppendLE32;
using orvi::LoadLE32;

namespace {

constexpr int64_t kUnitBytes = 16;
// 40 / 16 gives 2 full units, and the added one covers the 8 bytes left over: extents start at
// unit 3.
constexpr int32_t kHeaderUnits = POSTING_HEADER_BYTES / kUnitBytes + 1;
constexpr int kFreeExtentBytes = 8;
constexpr int32_t kCopyPiece = 0x10000;
constexpr int kFileFlags = OPEN_READWRITE | OPEN_COMMIT;
// A postings file whose opening for writing the file layer refuses (a read-only library) is read.
constexpr int kReadOnlyFileFlags = OPEN_READ;
// The largest extent an allocation asks for: its rounding to 16 stays an int32.
constexpr int64_t kMaxExtentBytes = std::numeric_limits<int32_t>::max() / kUnitBytes * kUnitBytes;
// Appends shorter than this, starting less than this past the queue's end, join the queue: zeros
// shorter than a page fill no hole of the file.
constexpr int64_t kQueuedBytes = 4096;
constexpr size_t kQueueLimit = size_t{1} << 20;

int64_t OffsetOf(int32_t unit) { return int64_t{unit} * kUnitBytes; }

// A table (entries or free list) the header names: no table, or an extent after the header
// whose bytes fit its capacity and the file.
bool IsSoundTable(int32_t unit, int32_t bytes, int32_t capacity, int64_t fileSize) {
  if (unit == -1) return bytes == 0;
  return unit >= kHeaderUnits && bytes >= 0 && bytes <= capacity && capacity > 0 && capacity % kUnitBytes == 0 &&
         (bytes == 0 || OffsetOf(unit) + bytes <= fileSize);
}

}  // namespace

int CreateFilePostingStore(const CString& path) {
  if (!IsSafePostingStorePath(path)) return 0;
  CSegmentedFileStream file;
  if (!file.Open(path, OPEN_CREATE | kFileFlags)) return 0;
  CPostingStoreHeader header;
  header.endUnit = kHeaderUnits;
  const std::vector<uint8_t> bytes = EncodePostingHeader(header);
  const bool written = file.WriteAt(0, bytes.data(), POSTING_HEADER_BYTES) == POSTING_HEADER_BYTES;
  return file.Close() && written ? 1 : 0;
}

CFilePostingStore::~CFilePostingStore() {
  CMutexLock lock(m_mutex);
  CloseStorage();
}

std::vector<CExtent> CFilePostingStore::GetFreeExtents() {
  CMutexLock lock(m_mutex);
  return m_free.Extents();
}

std::vector<CExtent> CFilePostingStore::GetHeldExtents() {
  CMutexLock lock(m_mutex);
  return m_held;
}

void CFilePostingStore::CloseStorage() {
  // Unflushed, so named by no header: written only so that the file holds what it always held.
  if (m_file) WriteQueue();
  m_queue.clear();
  m_file.reset();
  m_path = CString();
  m_reopen = false;
  m_free.Clear();
  m_held.clear();
}

bool CFilePostingStore::OpenStorage(CItemStore* /*store*/, int /*itemId*/, const CString& path) {
  if (!IsSafePostingStorePath(path)) return false;
  m_file = std::make_unique<CSegmentedFileStream>();
  if (!m_file->Open(path, kFileFlags)) {
    if (!m_file->status().RefusesWriting()) return false;
    m_file = std::make_unique<CSegmentedFileStream>();
    if (!m_file->Open(path, kReadOnlyFileFlags)) return false;
  }
  m_path = path;
  const int64_t fileSize = m_file->GetSize();
  // Bytes below this may belong to a list, so the queue must not fill gaps there with zeros.
  m_writtenEnd = fileSize;
  uint8_t header[POSTING_HEADER_BYTES];
  if (m_file->ReadAt(0, header, POSTING_HEADER_BYTES) != POSTING_HEADER_BYTES ||
      !DecodePostingHeader(header, POSTING_HEADER_BYTES, &m_header) || m_header.endUnit < kHeaderUnits ||
      int64_t{m_header.count} * POSTING_ENTRY_BYTES != m_header.entriesBytes ||
      !IsSoundTable(m_header.entriesUnit, m_header.entriesBytes, m_header.entriesCapacity, fileSize)) {
    return false;
  }
  std::vector<uint8_t> entries(static_cast<size_t>(m_header.entriesBytes));
  if (m_file->ReadAt(OffsetOf(m_header.entriesUnit), entries.data(), m_header.entriesBytes) != m_header.entriesBytes ||
      !LoadEntries(entries.data(), m_header.count)) {
    return false;
  }
  return LoadFreeList(fileSize) && CheckExtents(fileSize);
}

// Fills m_free from the {unit, bytes} pairs and m_held with the two tables just read. Only extents
// without bytes are refused here; where the others lie is left to CheckExtents, which has to run
// afterwards.
bool CFilePostingStore::LoadFreeList(int64_t fileSize) {
  if (!IsSoundTable(m_header.freeListUnit, m_header.freeListBytes, m_header.freeListCapacity, fileSize) ||
      m_header.freeListBytes % kFreeExtentBytes != 0) {
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(m_header.freeListBytes));
  if (m_file->ReadAt(OffsetOf(m_header.freeListUnit), bytes.data(), m_header.freeListBytes) != m_header.freeListBytes) {
    return false;
  }
  for (size_t at = 0; at < bytes.size(); at += kFreeExtentBytes) {
    const CExtent extent{static_cast<int32_t>(LoadLE32(bytes.data() + at)),
                         static_cast<int32_t>(LoadLE32(bytes.data() + at + 4))};
    if (extent.bytes <= 0) return false;
    m_free.Free(extent);
  }
  // The header on disk names these two: they stay taken until a new header is written.
  for (const CExtent table : {CExtent{m_header.entriesUnit, m_header.entriesCapacity},
                              CExtent{m_header.freeListUnit, m_header.freeListCapacity}}) {
    if (table.unit >= 0 && table.bytes > 0) m_held.push_back(table);
  }
  return true;
}

// Sorts free, held and list extents by unit and sweeps them once: each must start at or after the
// end of the one before. {3, 32} covers units 3 and 4, so the next may start at 5 but not at 4. A
// list without capacity owns no extent and must have size 0.
bool CFilePostingStore::CheckExtents(int64_t fileSize) {
  std::vector<CExtent> taken = m_free.Extents();
  taken.insert(taken.end(), m_held.begin(), m_held.end());
  for (const CPostingEntry& entry : m_entries) {
    if (entry.capacity == 0) {
      if (entry.size != 0) return false;
      continue;
    }
    if (entry.location < kHeaderUnits || entry.size > entry.capacity || entry.capacity % kUnitBytes != 0 ||
        OffsetOf(entry.location) + entry.size > fileSize) {
      return false;
    }
    taken.push_back({entry.location, entry.capacity});
  }
  std::sort(taken.begin(), taken.end(), [](const CExtent& a, const CExtent& b) { return a.unit < b.unit; });
  int64_t end = kHeaderUnits;
  for (const CExtent& extent : taken) {
    if (extent.unit < end || extent.bytes % kUnitBytes != 0) return false;
    end = int64_t{extent.unit} + extent.bytes / kUnitBytes;
  }
  return end <= m_header.endUnit;
}

// Sends the queue out first because the list's last bytes may still be in it. A size of 150,000
// goes in pieces of 65,536, 65,536 and 18,928 bytes.
bool CFilePostingStore::CopyBytes(const CExtent& from, const CExtent& to, int32_t size) {
  if (!WriteQueue()) return false;
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(size, kCopyPiece)));
  for (int32_t at = 0; at < size; at += kCopyPiece) {
    const int32_t count = std::min(kCopyPiece, size - at);
    if (m_file->ReadAt(OffsetOf(from.unit) + at, piece.data(), count) != count ||
        !WriteNow(OffsetOf(to.unit) + at, piece.data(), count)) {
      return false;
    }
  }
  return true;
}

// Writes in place while the capacity lasts, otherwise moves the list. One byte added to 512 needs
// 513; the spare is the larger of 4 and 51, so 564 is asked for and rounded up to 576. The entry
// changes only after copy and append have succeeded, so a failure leaves it on its old extent. Its
// size is not updated here.
bool CFilePostingStore::AppendData(CPostingEntry* entry, const uint8_t* bytes, int32_t n) {
  const int64_t needed = int64_t{entry->size} + n;
  if (needed <= entry->capacity) return WriteListBytes(OffsetOf(entry->location) + entry->size, bytes, n);
  const int64_t room = std::min(needed + std::max(int64_t{4} * n, needed / 10), kMaxExtentBytes);
  if (room < needed) return false;
  const CExtent moved = m_free.Allocate(room, &m_header.endUnit);
  if (moved.unit < 0) return false;
  const CExtent old{entry->location, entry->capacity};
  if ((entry->size > 0 && !CopyBytes(old, moved, entry->size)) ||
      !WriteListBytes(OffsetOf(moved.unit) + entry->size, bytes, n)) {
    m_free.Free(moved);  // never named on disk
    m_reopen = true;
    return false;
  }
  // The header on disk may still name the old extent.
  if (old.bytes > 0) m_held.push_back(old);
  entry->location = moved.unit;
  entry->capacity = moved.bytes;
  return true;
}

// The end of the list may still be queued, hence WriteQueue before the read. With from equal to
// the size, out is left untouched.
bool CFilePostingStore::ReadData(const CPostingEntry& entry, int32_t from, uint8_t* out) {
  const int32_t count = entry.size - from;
  if (from < 0 || count < 0 || !WriteQueue()) return false;
  return count == 0 || m_file->ReadAt(OffsetOf(entry.location) + from, out, count) == count;
}

CExtent CFilePostingStore::WriteNewExtent(const std::vector<uint8_t>& bytes, int64_t room) {
  if (room == 0) return {};
  const CExtent extent = m_free.Allocate(room, &m_header.endUnit);
  if (extent.unit < 0) return {};
  if (WriteQueue() && WriteNow(OffsetOf(extent.unit), bytes.data(), static_cast<int64_t>(bytes.size()))) return extent;
  m_free.Free(extent);
  return {};
}

// After a 10-byte list at offset 48, a new list at 112 leaves a gap of 54, which the queue fills
// with zeros. That is right only past m_writtenEnd: once both lists are in the file, 5 bytes added
// at 58 and 5 at 122 have list 2's first 10 bytes between them, so the first queue goes out before
// the second starts. A negative gap must not join either, as the resize would cut off queued
// bytes.
bool CFilePostingStore::WriteListBytes(int64_t offset, const uint8_t* bytes, int32_t n) {
  if (n >= kQueuedBytes) return WriteQueue() && WriteNow(offset, bytes, n);
  const int64_t queueEnd = m_queueAt + static_cast<int64_t>(m_queue.size());
  const int64_t gap = offset - queueEnd;
  const bool joins = gap >= 0 && gap < kQueuedBytes && queueEnd >= m_writtenEnd &&
                     m_queue.size() + static_cast<size_t>(gap + n) <= kQueueLimit;
  if (!m_queue.empty() && !joins && !WriteQueue()) return false;
  if (m_queue.empty()) m_queueAt = offset;
  m_queue.resize(static_cast<size_t>(offset - m_queueAt), 0);
  m_queue.insert(m_queue.end(), bytes, bytes + n);
  return true;
}

bool CFilePostingStore::WriteQueue() {
  if (m_queue.empty()) return true;
  if (!WriteNow(m_queueAt, m_queue.data(), static_cast<int64_t>(m_queue.size()))) return false;
  m_queue.clear();
  return true;
}

// The cast to int loses nothing: tables are capped at kMaxExtentBytes, the queue at 1 MiB, copies
// at 64 KB, and a list's n is an int32.
bool CFilePostingStore::WriteNow(int64_t offset, const uint8_t* bytes, int64_t n) {
  // A failed write may have reached any of its bytes.
  m_writtenEnd = std::max(m_writtenEnd, offset + n);
  if (m_file->WriteAt(offset, bytes, static_cast<int>(n)) == n) return true;
  m_reopen = true;
  return false;
}

void CFilePostingStore::ReleaseHeld() {
  for (const CExtent& extent : m_held) m_free.Free(extent);
  m_held.clear();
}

// If the open fails, m_reopen stays set, so this flush fails and the next one tries again.
// m_writtenEnd only moves up, even if the file turns out shorter than a failed write would have
// made it.
bool CFilePostingStore::ReopenAfterFailure() {
  if (!m_reopen) return true;
  m_file->Close();  // reports the failure it saw, known already
  m_reopen = !m_file->Open(m_path, kFileFlags);
  if (!m_reopen) m_writtenEnd = std::max(m_writtenEnd, m_file->GetSize());
  return !m_reopen;
}

// Commits in two synced steps: lists and both tables, then the header. m_header takes the new
// tables only after the first sync, so a failure before that leaves it naming the old ones.
bool CFilePostingStore::FlushStorage() {
  if (!ReopenAfterFailure() || !WriteQueue()) return false;
  const std::vector<uint8_t> entries = EntryBytes();
  if (entries.size() > static_cast<size_t>(kMaxExtentBytes)) return false;
  const CExtent entriesAt = WriteNewExtent(entries, static_cast<int64_t>(entries.size()));
  if (!entries.empty() && entriesAt.unit < 0) return false;
  // The free list this header will name: what is free now and all that is held, in room
  // taken before it is counted (taking never adds an extent).
  const int64_t bound = static_cast<int64_t>(m_free.Extents().size() + m_held.size() + 1) * kFreeExtentBytes;
  const CExtent listAt = m_free.Allocate(std::min(bound, kMaxExtentBytes), &m_header.endUnit);
  // A copy, because m_free itself must not hand out held extents before the header is written. It
  // is made after both tables took their room, so the list does not offer their extents as free.
  CFreeExtentList after = m_free;
  for (const CExtent& extent : m_held) after.Free(extent);
  std::vector<uint8_t> list;
  for (const CExtent& extent : after.Extents()) {
    AppendLE32(&list, static_cast<uint32_t>(extent.unit));
    AppendLE32(&list, static_cast<uint32_t>(extent.bytes));
  }
  bool written = listAt.unit >= 0 && static_cast<int64_t>(list.size()) <= listAt.bytes &&
                 WriteNow(OffsetOf(listAt.unit), list.data(), static_cast<int64_t>(list.size())) && m_file->Flush();
  if (written) {
    m_header.count = static_cast<int32_t>(m_entries.size());
    m_header.pageItem = -1;
    m_header.entriesUnit = entries.empty() ? -1 : entriesAt.unit;
    m_header.entriesBytes = static_cast<int32_t>(entries.size());
    m_header.entriesCapacity = entriesAt.bytes;
    m_header.freeListUnit = listAt.unit;
    m_header.freeListBytes = static_cast<int32_t>(list.size());
    m_header.freeListCapacity = listAt.bytes;
    const std::vector<uint8_t> header = EncodePostingHeader(m_header);
    written = WriteNow(0, header.data(), POSTING_HEADER_BYTES) && m_file->Flush();
  }
  if (!written) m_reopen = true;
  // After a failed header write the file may name either set of tables: keep both.
  if (written) ReleaseHeld();
  // Has to follow ReleaseHeld: held any earlier, the tables that the new header names would be
  // freed at once.
  for (const CExtent table : {entriesAt, listAt}) {
    if (table.unit >= 0) m_held.push_back(table);
  }
  return written;
}
