/*
 * Stores numbered and named items in a paged file. A header leads to a directory whose entries
 * place each item in one contiguous region or, through the extent map, in several extents.
 * Directory, names and extent map change in memory; Flush writes them to fresh regions before the
 * header that points at them, so a file cut off in between still describes the last flush. Item
 * bytes follow the same rule: storage the last flush described is moved before an overwrite and
 * freed after the next flush. m_state gates changes, and nested calls take the link's lock again,
 * so it must be re-entrant.
 */
#include "storage/containers/container_file.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <utility>

#include "common/allocation.h"
#include "common/scoped_lock.h"
#include "platform/byte_order.h"
#include "storage/containers/cached_stream.h"
#include "storage/containers/segmented_file_stream.h"
#include "storage/containers/stdio_file_stream.h"
#include "storage/containers/store_item_helpers.h"

namespace {

constexpr int64_t kPage = PAGED_PAGE_SIZE;
// Bounds the buffers of the copy loops and the size of the shared block of zeros.
constexpr int kCopyPiece = 1 << 16;
// The most directory entries a store holds, so that the directory's size fits 32 bits.
constexpr int64_t kMaxEntries = INT32_MAX / DIRECTORY_ENTRY_SIZE;

// The length stays below the record's units to leave room for the terminating zero that decoding
// demands; a zero inside the name would end it early when read back.
bool IsValidName(const CString& name) { return name.GetLength() < NAME_RECORD_UNITS && name.Find(u'\0') < 0; }

// Name table records and directory entries decoded per read at open.
constexpr int kNamePieceRecords = 256;
constexpr int kDirectoryPieceEntries = 2048;

}  // namespace

CContainerFile::CContainerFile(int kind)
    : CItemStore(kind), m_link(std::make_shared<CStoreLink<CContainerFile>>(this)) {}

CContainerFile::~CContainerFile() {
  // A local goes before the members do, so the lock is released while m_link still exists. Close
  // comes before Detach because it flushes through a store that is still attached.
  CScopedLock lock(m_link->GetLock());
  Close();
  m_link->Detach();
}

std::unique_ptr<CStream> CContainerFile::MakeStream() const {
  switch (m_kind) {
    case STORE_KIND_CACHED_SEGMENTED:
      return std::make_unique<CCachedStream>(std::make_unique<CSegmentedFileStream>(), m_pageCacheSize);
    case STORE_KIND_PLAIN: return std::make_unique<CStdioFileStream>();
    default: return std::make_unique<CSegmentedFileStream>();
  }
}

// ---- Creating

int CContainerFile::Create(const CString& path, const std::function<bool(const CString& temporary)>& finish) {
  // The caller's finish step sees the temporary file only after CompleteNewFile has written and
  // closed a whole store in it; if either gives false, so does the callback.
  return CPagedFile::Create(
      path, [&](const CString& temporary) { return CompleteNewFile(temporary) && (!finish || finish(temporary)); },
      true);
}

// Works in two passes, because Open refuses a file without the container magic. The first writes a
// header with no entries straight through the paged file; the second opens the result as a store
// and adds the name table and extent map as ordinary items.
bool CContainerFile::CompleteNewFile(const CString& path) {
  bool ok;
  {
    CPagedFile paged(std::make_unique<CStdioFileStream>());
    ok = paged.Open(path, OPEN_READWRITE | OPEN_COMMIT) != 0;
    if (ok) {
      // Never opened: it only lends its default header fields and empty directory to EncodeHeader.
      CContainerFile empty(STORE_KIND_PLAIN);
      uint8_t header[CONTAINER_HEADER_SIZE];
      empty.EncodeHeader(header);
      ok = paged.Write(CONTAINER_HEADER_OFFSET, header, CONTAINER_HEADER_SIZE) == CONTAINER_HEADER_SIZE;
    }
    ok = paged.Close() != 0 && ok;
  }
  if (ok) {
    CContainerFile store(STORE_KIND_SEGMENTED);
    ok = store.Open(path, OPEN_READWRITE | OPEN_COMMIT) != 0;
    // The header id is set last, after the content is written, because WriteItem refuses an item
    // that the header already names as the store's own.
    auto addOwnItem = [&store](int32_t* headerId, const std::vector<uint32_t>& content) {
      const int id = store.AddItem(1);
      std::unique_ptr<CStream> stream = id > 0 ? store.OpenItem(id) : nullptr;
      if (!stream) return false;
      std::vector<uint8_t> bytes;
      for (uint32_t v : content) orvi::AppendLE32(&bytes, v);
      const int n = static_cast<int>(bytes.size());
      if (stream->WriteAt(0, bytes.data(), n) != n) return false;
      *headerId = id;  // from now on the store writes the item itself
      return true;
    };
    // The head is the magic and a record count of 0, the smallest table LoadNames accepts.
    ok = ok && addOwnItem(&store.m_header.nameTableId, {NAME_TABLE_MAGIC, 0});
    ok = ok && addOwnItem(&store.m_header.extentMapId, {EXTENT_MAP_MAGIC, 0, 0, 0, 0});
    ok = store.Close() != 0 && ok;
  }
  return ok;
}

// ---- Opening and closing

int CContainerFile::Open(const CString& path, int flags) {
  CScopedLock lock(m_link->GetLock());
  if (IsOpenState(m_state)) Close();
  assert(m_state == StoreState::kClosed);
  bool writable = false;
  m_paged = std::make_unique<CPagedFile>(MakeStream());
  m_status = OpenStorePagedFile(*m_paged, path, flags, &writable);
  if (!m_status.ok()) {
    m_paged.reset();
    return 0;
  }
  m_flags = flags;
  m_state = writable ? StoreState::kWritable : StoreState::kReadOnly;  // the own items are read through streams
  CString problem;
  if (!LoadStore(&problem)) {
    // The status is taken before Teardown drops m_paged. Teardown does not flush, so nothing from
    // a half-loaded store is written back.
    m_status = FailureBelow(m_paged->StreamStatus(), StoreStatusKind::kDamaged, problem);
    Teardown();
    return 0;
  }
  m_path = path;
  return 1;
}

// The order of the steps matters. The directory is needed to find the extent map, the extent map
// to check the entries that use it and their regions, and the names are read through a region
// already found to be in use. On false, problem says what was wrong and the caller tears the store
// down.
bool CContainerFile::LoadStore(CString* problem) {
  uint8_t h[CONTAINER_HEADER_SIZE];
  if (m_paged->Read(CONTAINER_HEADER_OFFSET, h, CONTAINER_HEADER_SIZE) != CONTAINER_HEADER_SIZE ||
      orvi::LoadLE32(h) != CONTAINER_MAGIC) {
    *problem = u"no container header";
    return false;
  }
  m_header.lastId = static_cast<int32_t>(orvi::LoadLE32(h + 8));
  m_header.nameTableId = static_cast<int32_t>(orvi::LoadLE32(h + 12));
  m_header.extentMapId = static_cast<int32_t>(orvi::LoadLE32(h + 16));
  // Kept only for loading: afterwards the count is the size of m_entries, deleted slots included.
  const auto count = static_cast<int32_t>(orvi::LoadLE32(h + 20));
  m_header.directoryOffset = static_cast<int64_t>(orvi::LoadLE64(h + 24));
  m_header.directorySize = static_cast<int32_t>(orvi::LoadLE32(h + 32));
  if (m_header.lastId < 1 || count < 0) {
    *problem = u"container header: bad last id or entry count";
    return false;
  }
  const bool hasDirectory = m_header.directoryOffset != 0 || m_header.directorySize != 0;
  // The recorded directory size is a rounded allocation, so it may exceed the entries' bytes but
  // not fall short of them. The product is taken in 64 bits, since a damaged count could overflow
  // 32. A store with no entries and no directory passes.
  if ((count > 0 || hasDirectory) && (int64_t{count} * DIRECTORY_ENTRY_SIZE > m_header.directorySize ||
                                      !m_paged->IsAllocatedRegion(m_header.directoryOffset, m_header.directorySize))) {
    problem->Format(u"directory of %d entries at %d+%d: outside the file, too small or not in use", count,
                    m_header.directoryOffset, m_header.directorySize);
    return false;
  }
  if (!LoadDirectory(count, problem)) return false;
  // An id of -1 for the name table or 0 for the extent map means there is none. Otherwise the item
  // must be contiguous: the extent map could not be found through itself.
  if (!(m_header.nameTableId == -1 || IsLiveEntry(m_header.nameTableId, true)) ||
      !(m_header.extentMapId == 0 || IsLiveEntry(m_header.extentMapId, true))) {
    *problem = u"container header: the name table or extent map is not a contiguous item";
    return false;
  }
  if (m_header.extentMapId > 0 && !m_extentMap.Load(this, m_header.extentMapId)) {
    *problem = u"extent map damaged";
    return false;
  }
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const Entry& entry = m_entries[i];
    if (entry.id == -1 || IsContiguous(entry)) continue;
    // For an item in extents, location is a record number in the extent map. The record must name
    // the same id and the same allocation, or a change to one item could reach the pages of
    // another.
    if (entry.location >= m_extentMap.RecordCount() || m_extentMap.RecordItemId(entry.location) != entry.id ||
        m_extentMap.Allocated(entry.location) != entry.allocated) {
      problem->Format(u"directory entry %d (id %d): extent record %d missing or not its own", static_cast<int>(i),
                      entry.id, entry.location);
      return false;
    }
  }
  if (!CheckRegions(problem) || !LoadNames(problem)) return false;
  // An id that an extent record mentions is never handed out again, even when a kill kept its
  // directory entry out of the file.
  for (int r = 1; r < m_extentMap.RecordCount(); ++r) {
    m_header.lastId = std::max(m_header.lastId, m_extentMap.RecordItemId(r));
  }
  return true;
}

bool CContainerFile::LoadDirectory(int32_t count, CString* problem) {
  // Read piece by piece into the entries: the directory is never held whole as bytes.
  m_entries.reserve(static_cast<size_t>(count));
  // Sized for the smaller of the directory and one piece, so a small store does not take a full
  // piece.
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(count, kDirectoryPieceEntries)) * DIRECTORY_ENTRY_SIZE);
  // Ids strictly increasing, as AddItem appends them, cannot repeat; others are sorted to see.
  bool increasing = true;
  int32_t lastLive = 0;
  for (int32_t first = 0; first < count; first += kDirectoryPieceEntries) {
    const int entries = std::min(count - first, kDirectoryPieceEntries);
    const int length = entries * DIRECTORY_ENTRY_SIZE;
    if (m_paged->Read(m_header.directoryOffset + int64_t{first} * DIRECTORY_ENTRY_SIZE, piece.data(), length) !=
        length) {
      *problem = u"directory cannot be read";
      return false;
    }
    for (int k = 0; k < entries; ++k) {
      const uint8_t* e = piece.data() + static_cast<size_t>(k) * DIRECTORY_ENTRY_SIZE;
      Entry& entry = m_entries.emplace_back();
      entry.id = static_cast<int32_t>(orvi::LoadLE32(e));
      entry.size = static_cast<int64_t>(orvi::LoadLE64(e + 8));
      entry.location = static_cast<int32_t>(orvi::LoadLE32(e + 16));
      entry.allocated = static_cast<int64_t>(orvi::LoadLE64(e + 24));
      // The file describes every byte up to size, so an overwrite below this point has to move the
      // item first.
      entry.committed = entry.size;
      if (entry.id == -1) continue;  // deleted: never read again
      // Ids start at 2, and none is above the last one handed out. A location of 0 means no
      // storage, which fits only an allocation of 0.
      const bool sound = entry.id >= 2 && entry.id <= m_header.lastId && entry.size >= 0 &&
                         entry.size <= entry.allocated && (entry.location != 0 || entry.allocated == 0);
      if (!sound) {
        problem->Format(u"directory entry %d (id %d): bad id, or size %d above its allocation %d", first + k, entry.id,
                        entry.size, entry.allocated);
        return false;
      }
      // Ids 2, 3, -1, 5 keep this true, as deleted entries were skipped above; 2, 5, 3 make it
      // false and lead to the sort below.
      increasing = increasing && entry.id > lastLive;
      lastLive = entry.id;
    }
  }
  if (increasing) return true;
  // The ids are sorted in a copy: FindEntry depends on the order of m_entries, and cached indexes
  // point into it.
  std::vector<int32_t> ids;
  for (const Entry& entry : m_entries) {
    if (entry.id != -1) ids.push_back(entry.id);
  }
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
    *problem = u"directory: an id is listed twice";
    return false;
  }
  return true;
}

bool CContainerFile::CheckRegions(CString* problem) {
  // Every region a live structure uses is in use in the bitmaps, and no two overlap. Each is
  // marked as it is met, never listed: a store's worth of regions would be one more array.
  CPagedRegionMarks marks(m_paged->GetSize());
  // Mark gives false when part of the region was marked before, so marking and testing are one
  // step.
  auto overlaps = [&](const CPagedRegion& region) {
    if (marks.Mark(region)) return false;
    problem->Format(u"region %d+%d overlaps another", region.offset, region.size);
    return true;
  };
  // The paged file's own regions and the directory are marked first, so an item that claims one of
  // them is reported as the overlap.
  for (const CPagedRegion& region : m_paged->OwnRegions()) {
    if (overlaps(region)) return false;
  }
  if (m_header.directorySize > 0 && overlaps({m_header.directoryOffset, m_header.directorySize})) return false;
  for (const Entry& entry : m_entries) {
    if (entry.id == -1 || entry.allocated == 0) continue;
    auto add = [&](const CPagedRegion& region) REQUIRES(m_link->GetLock()) {
      // Checked before marking, so that Mark meets only regions that lie inside the file.
      if (!m_paged->IsAllocatedRegion(region.offset, region.size)) {
        problem->Format(u"item %d: region %d+%d outside the file or not in use", entry.id, region.offset, region.size);
        return false;
      }
      return !overlaps(region);
    };
    if (IsContiguous(entry)) {
      if (!add({RegionStart(entry), entry.allocated})) return false;
      continue;
    }
    for (const CExtent& extent : m_extentMap.Extents(entry.location)) {
      // kPage is 64 bits wide, so the products cannot overflow for page numbers of 32 bits.
      if (!add({extent.firstPage * kPage, extent.pageCount * kPage})) return false;
    }
  }
  return true;
}

bool CContainerFile::LoadNames(CString* problem) {
  m_names.Clear();
  m_nameIndex.Clear();
  if (m_header.nameTableId == -1) return true;
  // The lookup cannot give -1 here, because LoadStore has already found the table's entry live and
  // contiguous.
  const Entry& table = m_entries[static_cast<size_t>(FindEntry(m_header.nameTableId))];
  uint8_t head[NAME_TABLE_HEAD_SIZE];
  if (table.size < NAME_TABLE_HEAD_SIZE ||
      Transfer(table, 0, head, nullptr, NAME_TABLE_HEAD_SIZE) != NAME_TABLE_HEAD_SIZE ||
      orvi::LoadLE32(head) != NAME_TABLE_MAGIC) {
    *problem = u"name table: no head";
    return false;
  }
  const auto count = static_cast<int32_t>(orvi::LoadLE32(head + 4));
  // The count is bounded before the size is compared, and the product is 64 bits wide, so a
  // damaged count neither overflows nor reserves a huge table.
  if (count < 0 || count > MAX_NAME_RECORDS || NAME_TABLE_HEAD_SIZE + int64_t{count} * NAME_RECORD_SIZE > table.size) {
    problem->Format(u"name table: %d records do not fit its %d bytes", count, table.size);
    return false;
  }
  m_names.Reserve(static_cast<size_t>(count));
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(count, kNamePieceRecords)) * NAME_RECORD_SIZE);
  for (int32_t first = 0; first < count; first += kNamePieceRecords) {
    const int records = std::min(count - first, kNamePieceRecords);
    const int length = records * NAME_RECORD_SIZE;
    if (Transfer(table, NameRecordOffset(static_cast<size_t>(first)), piece.data(), nullptr, length) != length) {
      *problem = u"name table cannot be read";
      return false;
    }
    if (!m_names.DecodeRecords(piece.data(), static_cast<size_t>(records))) {
      problem->Format(u"name table: a name without its terminating zero within %d units", NAME_RECORD_UNITS);
      return false;
    }
  }
  // A name whose id the directory does not hold (files of earlier versions, killed between
  // the directory and header writes) names nothing: its id is never handed out again, and the
  // next flush writes the table without it. RemoveIds calls the predicate at once, under this
  // lock; the analysis cannot follow it into the template.
  for (size_t i = 0; i < m_names.Count(); ++i) m_header.lastId = std::max(m_header.lastId, m_names.IdAt(i));
  const auto isOrphan = [this](int32_t id) NO_THREAD_SAFETY_ANALYSIS { return FindEntry(id) < 0; };
  // A read-only store drops such names in memory only; a writable one also sets the flags that
  // make the next flush rewrite the table.
  if (m_names.RemoveIds(isOrphan) > 0 && m_state == StoreState::kWritable) m_namesChanged = m_changed = true;
  // Built after the removal, because the index works with positions in m_names, which removing
  // records can shift.
  m_nameIndex.Build(m_names);
  return true;
}

// Puts the members back to the closed state without flushing, both after a failed load and at the
// end of Close. m_status is left alone, so the cause of a failure can still be asked for
// afterwards.
void CContainerFile::Teardown() {
  m_extentMap.Reset();
  if (m_paged) m_paged->Close();
  m_paged.reset();
  m_link->EndOpen();
  m_entries.clear();
  m_names.Clear();
  m_nameIndex.Clear();
  m_header = Header();
  m_flags = 0;
  m_state = StoreState::kClosed;
  m_changed = false;
  m_dirChanged = false;
  m_namesChanged = false;
}

int CContainerFile::Close() {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state)) return 1;
  bool ok = true;
  // In the failed state Flush refuses and gives 0, so closing a failed store reports failure as
  // well.
  if (m_state != StoreState::kReadOnly) ok = Flush() != 0;
  if (m_state == StoreState::kFailed) m_paged->SetFailed();  // its bitmaps must not outrun the last flushed directory
  m_extentMap.Reset();
  ok = m_paged->Close() != 0 && ok;
  // Read from the paged file now, because Teardown drops it.
  if (!ok) m_status.Keep(PagedWriteFailure(*m_paged));
  Teardown();
  return ok ? 1 : 0;
}

StoreStatus CContainerFile::status() {
  CScopedLock lock(m_link->GetLock());
  if (m_paged) m_status.Keep(m_paged->StreamStatus());
  return m_status;
}

int CContainerFile::IsOpen() {
  CScopedLock lock(m_link->GetLock());
  return IsOpenState(m_state) ? 1 : 0;
}

// ---- Flushing

// The paged file can fail on its own (a growth that cannot be had), so it is asked too.
bool CContainerFile::CanChange() const { return m_state == StoreState::kWritable && m_paged->IsWritable(); }

// Leaves the writable state for good: only Teardown ends it. From here CanChange is false, so
// Flush writes no metadata and a half-made change never gets into the directory on file.
void CContainerFile::Fail() {
  assert(m_state == StoreState::kWritable || m_state == StoreState::kFailed);
  m_state = StoreState::kFailed;
  m_paged->SetFailed();
  m_status.Keep(PagedWriteFailure(*m_paged));
}

void CContainerFile::SetFailed(const StoreStatus& cause) {
  CScopedLock lock(m_link->GetLock());
  // A closed or read-only store has no pending change to lose, so it keeps its state and status.
  if (m_state != StoreState::kWritable && m_state != StoreState::kFailed) return;
  m_status.Keep(cause);
  Fail();
}

int CContainerFile::Flush() {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state)) return 0;
  if (m_state == StoreState::kReadOnly) return 1;
  if (!CanChange()) return 0;
  // The paged file is flushed even when the metadata is unchanged. A failure here cannot be
  // retried, since WriteMetadata may have cleared some of its flags already; the store fails
  // instead.
  if ((m_changed && !WriteMetadata()) || !m_paged->Flush()) {
    Fail();
    return 0;
  }
  // The file now describes these bytes, so the next overwrite of any of them must move the item
  // again.
  for (Entry& entry : m_entries) entry.committed = entry.size;
  return 1;
}

// The directory comes last because rewriting the name table or extent map changes their entries
// and sets m_dirChanged. On false the caller fails the store.
bool CContainerFile::WriteMetadata() {
  assert(CanChange());
  // New copies of the name table and the extent map: the directory in the file keeps
  // pointing at the old ones, still in use, until the header is written.
  if (m_namesChanged) {
    if (!RewriteOwnItem(m_header.nameTableId, EncodeNames())) return false;
    m_namesChanged = false;
  }
  if (m_extentMap.IsChanged()) {
    // A changed map with no item to hold it cannot be saved, and its extents would be lost to the
    // next reader.
    if (m_header.extentMapId <= 0 || !RewriteOwnItem(m_header.extentMapId, m_extentMap.Encode())) return false;
    m_extentMap.MarkWritten();
  }
  // The directory too goes to a fresh region, never over the one the header in the file names.
  if (m_dirChanged) {
    const std::vector<uint8_t> directory = EncodeDirectory();
    const int n = static_cast<int>(directory.size());
    // At least one page, so even an empty directory gets a region of its own.
    const int64_t size = RoundAllocationSize(std::max<int64_t>(kPage, n));
    // The header holds the size in 32 bits, so a larger one is refused. Region 0 means that no
    // space was found.
    const int64_t region = size <= INT32_MAX ? m_paged->Allocate(size) : 0;
    if (region == 0 || (n > 0 && m_paged->Write(region, directory.data(), n) != n)) return false;
    if (m_header.directorySize > 0 && !m_paged->FreeAfterFlush(m_header.directoryOffset, m_header.directorySize)) {
      return false;
    }
    m_header.directoryOffset = region;
    // The rounded size is recorded, not n, so that the next rewrite frees the whole region.
    m_header.directorySize = static_cast<int32_t>(size);
    m_dirChanged = false;
  }
  // The paged file's flush writes the bitmaps, then this header with its own in one write.
  uint8_t header[CONTAINER_HEADER_SIZE];
  EncodeHeader(header);
  m_paged->SetHeaderTail(header, CONTAINER_HEADER_SIZE);
  // Cleared before the paged file has flushed; if that flush fails, Flush fails the store, so the
  // change is not mistaken for saved.
  m_changed = false;
  return true;
}

// Writes the content to a new region and points the entry there, never touching the old copy,
// which the directory on file still names. Returns false with the entry unchanged when the space,
// the write or the release fails.
bool CContainerFile::RewriteOwnItem(int id, const std::vector<uint8_t>& content) {
  const int index = FindEntry(id);
  if (index < 0 || content.size() > static_cast<size_t>(INT32_MAX)) return false;
  Entry& entry = m_entries[static_cast<size_t>(index)];
  const int n = static_cast<int>(content.size());
  const int64_t allocation = RoundAllocationSize(n);
  const int64_t region = m_paged->Allocate(allocation);
  if (region == 0 || m_paged->Write(region, content.data(), n) != n) return false;
  if (entry.allocated > 0 && !m_paged->FreeAfterFlush(RegionStart(entry), entry.allocated)) return false;
  // A contiguous location is the negated page number: a region that starts on page 20 is stored as
  // -20. This keeps it apart from the positive record numbers of items in extents.
  entry.location = -static_cast<int32_t>(region / kPage);
  entry.allocated = allocation;
  entry.size = n;
  m_dirChanged = true;
  return true;
}

std::vector<uint8_t> CContainerFile::EncodeNames() const {
  std::vector<uint8_t> bytes = EncodeNameTableHead(m_names.Count());
  const std::vector<uint8_t> records = EncodeNameRecords(m_names, 0);
  bytes.insert(bytes.end(), records.begin(), records.end());
  return bytes;
}

std::vector<uint8_t> CContainerFile::EncodeDirectory() const {
  // Zero-filled, so the gaps after the id and the location have a fixed value. The offsets must
  // match those in LoadDirectory. Deleted entries are written too, which keeps the later ones at
  // the positions FindEntry guesses.
  std::vector<uint8_t> bytes(m_entries.size() * DIRECTORY_ENTRY_SIZE, 0);
  for (size_t i = 0; i < m_entries.size(); ++i) {
    uint8_t* e = bytes.data() + i * DIRECTORY_ENTRY_SIZE;
    orvi::StoreLE32(e, static_cast<uint32_t>(m_entries[i].id));
    orvi::StoreLE64(e + 8, static_cast<uint64_t>(m_entries[i].size));
    orvi::StoreLE32(e + 16, static_cast<uint32_t>(m_entries[i].location));
    orvi::StoreLE64(e + 24, static_cast<uint64_t>(m_entries[i].allocated));
  }
  return bytes;
}

// The layout must match what LoadStore reads; bytes without a field stay zero.
void CContainerFile::EncodeHeader(uint8_t out[CONTAINER_HEADER_SIZE]) const {
  std::memset(out, 0, CONTAINER_HEADER_SIZE);
  orvi::StoreLE32(out, CONTAINER_MAGIC);
  orvi::StoreLE32(out + 8, static_cast<uint32_t>(m_header.lastId));
  orvi::StoreLE32(out + 12, static_cast<uint32_t>(m_header.nameTableId));
  orvi::StoreLE32(out + 16, static_cast<uint32_t>(m_header.extentMapId));
  orvi::StoreLE32(out + 20, static_cast<uint32_t>(m_entries.size()));
  orvi::StoreLE64(out + 24, static_cast<uint64_t>(m_header.directoryOffset));
  orvi::StoreLE32(out + 32, static_cast<uint32_t>(m_header.directorySize));
}

int64_t CContainerFile::TotalSize() {
  CScopedLock lock(m_link->GetLock());
  return IsOpenState(m_state) ? m_paged->GetSize() : 0;
}

bool CContainerFile::ExportToFile(const CString& path) {
  CScopedLock lock(m_link->GetLock());
  // Flushed first so that the copied bytes hold the current directory. A failed store cannot
  // flush, so it is not exported.
  if (!IsOpenState(m_state) || (m_state != StoreState::kReadOnly && !Flush())) return false;
  return ExportStreamToFile(m_paged->GetStream(), path, true);
}

// ---- The directory

int CContainerFile::FindEntry(int id) const {
  if (id < 2) return -1;
  // Entries are only appended, the first with id 2, so a live id usually sits at id - 2.
  const size_t guess = static_cast<size_t>(id) - 2;
  if (guess < m_entries.size() && m_entries[guess].id == id) return static_cast<int>(guess);
  // Needed once ids and positions part. If loading raised lastId to 9 with three entries present,
  // the next item has id 10 at position 3, while the guess looks at position 8.
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// Tells whether the id has an entry and whether that entry's placement is of the wanted kind; a
// deleted or unknown id gives false.
bool CContainerFile::IsLiveEntry(int id, bool contiguous) const {
  const int index = FindEntry(id);
  return index >= 0 && IsContiguous(m_entries[static_cast<size_t>(index)]) == contiguous;
}

int CContainerFile::IndexOfStream(CContainerStream* stream) {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state)) return -1;
  // The stream remembers its index and checks it against the entries, which spares a search on
  // each read or write. After a miss the result is stored again, -1 included when the item was
  // deleted.
  int index = stream->CachedIndexIn(m_entries);
  if (index < 0) {
    index = FindEntry(stream->Id());
    stream->SetCachedIndex(index);
  }
  return index;
}

std::unique_ptr<CStream> CContainerFile::OpenItem(int id) {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state) || id < 0) return nullptr;
  const int index = FindEntry(id);
  if (index < 0) return nullptr;
  return std::make_unique<CContainerStream>(m_link, id, index);
}

// A new item has size 0 and no space; ResizeEntry finds some at the first growth. The id and the
// entry are recorded only after the extent map has accepted the stream, so a refusal leaves the
// directory as it was.
int CContainerFile::AddItem(int contiguous) {
  CScopedLock lock(m_link->GetLock());
  // The id limit keeps lastId + 1 from overflowing, and the entry limit keeps the directory's size
  // within 32 bits.
  if (!CanChange() || m_header.lastId == INT32_MAX || static_cast<int64_t>(m_entries.size()) >= kMaxEntries) return -1;
  const int id = m_header.lastId + 1;
  Entry entry;
  entry.id = id;
  if (!contiguous) {
    if (!m_extentMap.IsLoaded()) return -1;
    entry.location = m_extentMap.AddStream(id);
    if (entry.location < 0) return -1;
  }
  m_header.lastId = id;
  m_entries.push_back(entry);
  m_dirChanged = true;
  m_changed = true;
  return id;
}

int CContainerFile::AddNamedItem(const CString& name, int contiguous) {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state) || !IsValidName(name)) return -1;
  // A name in use gives its present id, whatever contiguous asks for, and does so on a read-only
  // store too.
  const int existing = IdOfName(name);
  if (existing >= 0) return existing;
  // Room for the name is checked before AddItem, or a full name table would leave an item without
  // its name.
  if (!CanChange() || m_header.nameTableId == -1 || static_cast<int64_t>(m_names.Count()) >= MAX_NAME_RECORDS) {
    return -1;
  }
  const int id = AddItem(contiguous);
  if (id < 0) return -1;
  m_names.Add(name, id);
  m_nameIndex.AddLast(m_names);
  m_namesChanged = true;
  return id;
}

int CContainerFile::DeleteItem(int id) {
  CScopedLock lock(m_link->GetLock());
  // The name table and extent map cannot be deleted, since the header refers to them.
  if (!CanChange() || id == m_header.nameTableId || id == m_header.extentMapId) return 0;
  const int index = FindEntry(id);
  if (index >= 0) {
    // Its space is free again after the flush that drops it; until then the file's directory
    // still names it.
    Entry& entry = m_entries[static_cast<size_t>(index)];
    if (!IsContiguous(entry)) {
      m_extentMap.Release(entry.location);
    } else if (entry.allocated > 0) {
      m_paged->FreeAfterFlush(RegionStart(entry), entry.allocated);
    }
    // The slot stays, marked -1, so that later entries keep their positions and the indexes cached
    // by streams stay right.
    entry = Entry();
    entry.id = -1;
    m_dirChanged = true;
    m_changed = true;
  }
  const int named = m_names.PositionOfId(id);
  if (named >= 0) {
    // Removed from the index first, because the index is given m_names and the position to find
    // the record, which RemoveAt then takes away.
    m_nameIndex.Remove(m_names, static_cast<size_t>(named));
    m_names.RemoveAt(static_cast<size_t>(named));
    m_namesChanged = true;
    m_changed = true;
  }
  // The result speaks for the entry alone: removing a leftover name without an item still gives 0.
  return index >= 0 ? 1 : 0;
}

int CContainerFile::IndexOfId(int id) {
  CScopedLock lock(m_link->GetLock());
  return IsOpenState(m_state) ? FindEntry(id) : -1;
}

int CContainerFile::IdAt(int index) {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state) || index < 0 || static_cast<size_t>(index) >= m_entries.size()) return -1;
  return m_entries[static_cast<size_t>(index)].id;
}

// Counts slots, deleted ones included, so a loop up to it must skip the -1 that IdAt gives for
// them.
int CContainerFile::Count() {
  CScopedLock lock(m_link->GetLock());
  return IsOpenState(m_state) ? static_cast<int>(m_entries.size()) : 0;
}

// ---- Names

int CContainerFile::IdOfName(const CString& name) {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state) || !IsValidName(name)) return -1;
  // A name whose item is not in the directory (a crash between writes) names nothing.
  // Find calls the predicate at once, under this lock; the analysis cannot follow it into the template.
  const auto isLive = [this](int32_t id) NO_THREAD_SAFETY_ANALYSIS { return FindEntry(id) >= 0; };
  const int position = m_nameIndex.Find(m_names, name, isLive);
  return position < 0 ? -1 : m_names.IdAt(static_cast<size_t>(position));
}

CString CContainerFile::NameOfId(int id) {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state)) return CString();
  const int position = FindEntry(id) < 0 ? -1 : m_names.PositionOfId(id);
  return position < 0 ? CString() : CString(m_names.NameAt(static_cast<size_t>(position)));
}

std::vector<CString> CContainerFile::ListNames() {
  CScopedLock lock(m_link->GetLock());
  std::vector<CString> names;
  if (!IsOpenState(m_state)) return names;
  names.reserve(m_names.Count());
  for (size_t i = 0; i < m_names.Count(); ++i) {
    if (FindEntry(m_names.IdAt(i)) >= 0) names.emplace_back(m_names.NameAt(i));
  }
  return names;
}

// ---- Item contents

int CContainerFile::Transfer(const Entry& entry, int64_t position, void* buffer, const void* data, int n) {
  static const uint8_t kZeros[kCopyPiece] = {};
  // One routine serves three uses: a buffer means read, data means write, and neither means write
  // zeros. It is bounded by the allocation and not by the item's size, because growth fills space
  // past the old end; ReadItem cuts at the size itself.
  const bool write = buffer == nullptr;
  auto move = [&](int64_t at, int done, int take) REQUIRES(m_link->GetLock()) {
    if (!write) return m_paged->Read(at, static_cast<uint8_t*>(buffer) + done, take);
    if (data) return m_paged->Write(at, static_cast<const uint8_t*>(data) + done, take);
    int zeroed = 0;
    // Zeroing 150000 bytes takes pieces of 65536, 65536 and 18928. A short piece ends the loop,
    // and the caller sees a count below take.
    while (zeroed < take) {
      const int piece = std::min(take - zeroed, kCopyPiece);
      const int written = m_paged->Write(at + zeroed, kZeros, piece);
      zeroed += written;
      if (written < piece) break;
    }
    return zeroed;
  };
  if (n <= 0 || position < 0) return 0;
  assert(entry.id > 0 && entry.size <= entry.allocated);
  if (IsContiguous(entry)) {
    // Written as a subtraction so that position + n cannot overflow. A range that does not fit the
    // region is refused whole, not cut.
    if (entry.location == 0 || position > entry.allocated - n) return 0;
    return move(RegionStart(entry) + position, 0, n);
  }
  // Extent by extent; a position the map cannot place ends the transfer.
  int done = 0;
  while (done < n) {
    int64_t left = 0;
    const int64_t at = m_extentMap.Locate(entry.location, position + done, &left);
    if (at < 0) break;
    // A request that starts 100 bytes before the end of an extent takes those 100, then asks
    // Locate again for the rest.
    const int take = static_cast<int>(std::min<int64_t>(left, n - done));
    const int moved = move(at, done, take);
    done += moved;
    if (moved < take) break;
  }
  return done;
}

bool CContainerFile::WriteZeros(const Entry& entry, int64_t from, int64_t to) {
  for (int64_t at = from; at < to;) {
    // Transfer counts in int, so a longer range has to be cut; an empty or reversed range writes
    // nothing and succeeds.
    const int piece = static_cast<int>(std::min<int64_t>(to - at, INT32_MAX / 2));
    if (Transfer(entry, at, nullptr, nullptr, piece) != piece) return false;
    at += piece;
  }
  return true;
}

int CContainerFile::ReadItem(CContainerStream* stream, int64_t position, void* buffer, int n) {
  CScopedLock lock(m_link->GetLock());
  const int index = IndexOfStream(stream);
  if (index < 0 || n <= 0 || position < 0) return 0;
  const Entry& entry = m_entries[static_cast<size_t>(index)];
  if (position >= entry.size) return 0;
  // Cut at the size, since the allocated space behind it may hold bytes of earlier use.
  const int take = static_cast<int>(std::min<int64_t>(n, entry.size - position));
  return Transfer(entry, position, buffer, nullptr, take);
}

int CContainerFile::WriteItem(CContainerStream* stream, int64_t position, const void* data, int n) {
  CScopedLock lock(m_link->GetLock());
  if (!CanChange() || n <= 0 || position < 0 || position > INT64_MAX - n) return 0;
  const int index = IndexOfStream(stream);
  if (index < 0 || IsOwnItem(stream->Id())) return 0;
  m_dirChanged = true;
  m_changed = true;
  // Only the gap before the write is zeroed, as the write fills the rest. With size 100, writing
  // 50 bytes at 300 zeroes 100 to 300 and sets the size to 350.
  if (position + n > m_entries[static_cast<size_t>(index)].size && !ResizeEntry(index, position + n, position)) {
    return 0;
  }
  // Comes after the growth: if that gave the item a new region, committed is 0 and nothing is
  // copied a second time.
  if (!MoveBeforeOverwrite(index, position, position + n)) return 0;
  const int written = Transfer(m_entries[static_cast<size_t>(index)], position, nullptr, data, n);
  // The size may already include bytes that were not written, so a short write fails the store and
  // keeps the entry out of the file.
  if (written < n) Fail();
  return written;
}

int CContainerFile::SetItemSize(CContainerStream* stream, int64_t size) {
  CScopedLock lock(m_link->GetLock());
  if (!CanChange() || size < 0) return 0;
  const int index = IndexOfStream(stream);
  if (index < 0 || IsOwnItem(stream->Id())) return 0;
  // With no write to follow, every byte gained is zeroed, so both limits are the new size.
  return ResizeEntry(index, size, size) ? 1 : 0;
}

int64_t CContainerFile::GetItemSize(CContainerStream* stream) {
  CScopedLock lock(m_link->GetLock());
  const int index = IndexOfStream(stream);
  return index < 0 ? 0 : m_entries[static_cast<size_t>(index)].size;
}

// Makes room for size bytes, zeroes from the old end up to zeroUpTo, then sets the size. A
// shortage of space for a contiguous item returns false with the entry untouched and the store
// still usable; failed copies and zeroing fail the store.
bool CContainerFile::ResizeEntry(int index, int64_t size, int64_t zeroUpTo) {
  assert(CanChange() && size >= 0);
  assert(index >= 0 && static_cast<size_t>(index) < m_entries.size() && m_entries[static_cast<size_t>(index)].id > 0);
  Entry& entry = m_entries[static_cast<size_t>(index)];
  if (size > entry.allocated) {
    if (!IsContiguous(entry)) {
      // The shortfall is rounded up to whole pages: one page and one byte short asks for two
      // pages.
      const int64_t more = (size - entry.allocated + kPage - 1) / kPage * kPage;
      const int grown = m_extentMap.Grow(entry.location, more);
      // Read back even when the growth failed, because LoadStore refuses an entry whose allocation
      // differs from its record's.
      entry.allocated = m_extentMap.Allocated(entry.location);
      m_dirChanged = true;
      m_changed = true;
      if (!grown) return false;
    } else {
      // A contiguous item does not grow in place: it gets a larger region, and its bytes move
      // there.
      const int64_t allocation = RoundAllocationSize(size);
      const int64_t region = allocation > 0 ? m_paged->Allocate(allocation) : 0;
      if (region == 0) return false;
      if (entry.size > 0 && !MoveData(RegionStart(entry), region, entry.size)) {
        // Freed at once rather than after the flush, as no directory on file has named this
        // region.
        m_paged->Free(region, allocation);
        Fail();
        return false;
      }
      // The old region may hold what the last flush described; it is reused only after the next.
      if (entry.allocated > 0) m_paged->FreeAfterFlush(RegionStart(entry), entry.allocated);
      entry.location = -static_cast<int32_t>(region / kPage);
      entry.allocated = allocation;
      // Nothing on file describes the new region, so later writes before the next flush can go
      // straight into it.
      entry.committed = 0;
      assert(entry.location < 0 && region % kPage == 0);
    }
  }
  // Bytes the item gains read as zeros, whatever the region held before.
  if (zeroUpTo > entry.size &&
      (!MoveBeforeOverwrite(index, entry.size, zeroUpTo) || !WriteZeros(entry, entry.size, zeroUpTo))) {
    Fail();
    return false;
  }
  // Shrinking changes only this field. The allocation and committed stay, so growing again zeroes
  // bytes below committed and thereby moves the item first.
  entry.size = size;
  assert(entry.size <= entry.allocated);
  m_dirChanged = true;
  m_changed = true;
  return true;
}

// Gives the item new storage when [from, to) touches bytes that the last flush described, and
// copies all but that range, which the caller must write next. The old storage stays intact for a
// reader of the file as last flushed.
bool CContainerFile::MoveBeforeOverwrite(int index, int64_t from, int64_t to) {
  Entry& entry = m_entries[static_cast<size_t>(index)];
  // With committed at 1000, an append at 1000 is written in place, but a write at 999 moves the
  // item. Since committed then drops to 0, an item moves this way at most once between flushes.
  if (from >= entry.committed) return true;
  // The present storage as runs of the paged file in stream order, kept until the next flush.
  std::vector<std::pair<int64_t, int64_t>> runs;  // offset, length
  if (IsContiguous(entry)) {
    runs.emplace_back(RegionStart(entry), entry.allocated);
    const int64_t region = m_paged->Allocate(entry.allocated);
    if (region == 0) {
      Fail();
      return false;
    }
    // Freed only after the next flush, so the copying below can still read the old bytes.
    m_paged->FreeAfterFlush(RegionStart(entry), entry.allocated);
    entry.location = -static_cast<int32_t>(region / kPage);
  } else {
    // Collected before Release, after which the record no longer gives the old extents.
    for (const CExtent& extent : m_extentMap.Extents(entry.location)) {
      runs.emplace_back(int64_t{extent.firstPage} * kPage, int64_t{extent.pageCount} * kPage);
    }
    const int64_t allocated = entry.allocated;
    // Released and grown by the same amount, the record keeps its number, so location stays as it
    // is.
    const bool grown = m_extentMap.Release(entry.location) && m_extentMap.Grow(entry.location, allocated);
    entry.allocated = m_extentMap.Allocated(entry.location);
    if (!grown) {
      Fail();
      return false;
    }
  }
  entry.committed = 0;
  m_dirChanged = true;
  m_changed = true;
  // The bytes outside [from, to), piece by piece from the old runs.
  std::vector<uint8_t> buffer(kCopyPiece);
  // Source offsets count through the old runs, while Transfer places the target by the new entry.
  // For runs of 8192 and 4096 bytes, copying 8000 to 9000 takes 192 bytes from the end of the
  // first and 808 from the start of the second.
  auto copy = [&](int64_t begin, int64_t end) REQUIRES(m_link->GetLock()) {
    int64_t runStart = 0;
    for (const auto& [offset, length] : runs) {
      for (int64_t at = std::max(begin, runStart); at < std::min(end, runStart + length);) {
        const int piece = static_cast<int>(std::min<int64_t>({end - at, runStart + length - at, kCopyPiece}));
        if (m_paged->Read(offset + (at - runStart), buffer.data(), piece) != piece ||
            Transfer(entry, at, nullptr, buffer.data(), piece) != piece) {
          return false;
        }
        at += piece;
      }
      runStart += length;
    }
    return true;
  };
  // For a size of 1000 and an overwrite of 100 to 200, this copies 0 to 100 and 200 to 1000.
  if (!copy(0, std::min(from, entry.size)) || !copy(std::max(from, to), entry.size)) {
    Fail();
    return false;
  }
  return true;
}

// Copies front to back, so the target must not overlap the source from above; the caller passes a
// newly allocated region. Having nothing to copy counts as success.
int CContainerFile::MoveData(int64_t from, int64_t to, int64_t n) {
  if (from == to || n <= 0) return 1;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(n, kCopyPiece)));
  for (int64_t done = 0; done < n;) {
    const int piece = static_cast<int>(std::min<int64_t>(n - done, kCopyPiece));
    if (m_paged->Read(from + done, buffer.data(), piece) != piece ||
        m_paged->Write(to + done, buffer.data(), piece) != piece) {
      return 0;
    }
    done += piece;
  }
  return 1;
}

// ---- The extent map's view of the store

int64_t CContainerFile::AllocateRegion(int64_t size) { return m_paged->Allocate(size); }

// Delayed like other releases, because MoveBeforeOverwrite still reads the extents it has just
// released.
void CContainerFile::ReleaseRegion(int64_t offset, int64_t size) { m_paged->FreeAfterFlush(offset, size); }

int CContainerFile::WriteRegion(int64_t offset, const void* data, int n) {
  const int written = m_paged->Write(offset, data, n);
  // A short write leaves a region incomplete that the extent map may count on, so the whole store
  // fails.
  if (written != n) Fail();
  return written;
}

std::unique_ptr<CStream> CContainerFile::OpenItemStream(int id) { return OpenItem(id); }

int64_t CContainerFile::FileLength() { return m_paged->GetSize(); }
