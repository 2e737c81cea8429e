/*
 * Keeps numbered items in one paged file, each described by a directory entry: one contiguous
 * region, or a chain of block runs listed in a run table. A stream call takes the lock, turns the
 * stream into an entry index and goes through ForEachPiece, which maps item positions to file
 * offsets. Space comes from AllocateRegion and goes back through RetireRegion; m_fresh tells
 * regions the flushed directory does not know from those it still needs. Directory and name
 * changes stay in memory until WriteCommit stores names, directory and header in that order. A
 * failed commit or a short item write bars further changes.
 */
#include "storage/containers/flat_container_file.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>

#include "common/allocation.h"
#include "common/scoped_lock.h"
#include "platform/byte_order.h"
#include "storage/containers/cached_stream.h"
#include "storage/containers/stdio_file_stream.h"

namespace {

constexpr uint32_t kContainerMagic = 0xFEFF2222;
constexpr int64_t kHeaderOffset = PAGED_HEADER_SIZE;
constexpr int kHeaderSize = 40;
constexpr int64_t kBlock = PAGED_BLOCK_SIZE;
constexpr int kCopyPiece = 1 << 16;
// Entries beyond this many would not fit one directory read.
constexpr int64_t kMaxEntries = INT32_MAX / FLAT_ENTRY_SIZE;

using FlatLink = CStoreLink<CFlatContainerFile>;

// The region size of a table is not stored in the file; it follows from the run count. Loading,
// growing and retiring have to compute it the same way, or they would check or free the wrong
// length.
int64_t RunTableSize(size_t runs) { return RoundAllocationSize(static_cast<int64_t>(runs) * FLAT_RUN_RECORD_SIZE); }

// The item position where a run begins (first) is not written: LoadDirectory adds it up from the
// runs before it. Clearing the record first gives its unused bytes a fixed value.
void EncodeRun(const CFlatRun& run, uint8_t out[FLAT_RUN_RECORD_SIZE]) {
  std::memset(out, 0, FLAT_RUN_RECORD_SIZE);
  orvi::StoreLE64(out, static_cast<uint64_t>(run.offset));
  orvi::StoreLE32(out + 8, static_cast<uint32_t>(run.blocks));
}

// For a chain, offset is that of the run table and allocated is the total of its runs; for the
// other layouts both describe the one data region.
void EncodeEntry(const CFlatEntry& entry, uint8_t out[FLAT_ENTRY_SIZE]) {
  std::memset(out, 0, FLAT_ENTRY_SIZE);
  orvi::StoreLE32(out, static_cast<uint32_t>(entry.id));
  orvi::StoreLE64(out + 8, static_cast<uint64_t>(entry.size));
  orvi::StoreLE64(out + 16, static_cast<uint64_t>(entry.allocated));
  orvi::StoreLE64(out + 24, static_cast<uint64_t>(entry.offset));
  const uint16_t layout = static_cast<uint16_t>(entry.layout);
  const uint16_t runs = static_cast<uint16_t>(entry.runs.size());
  orvi::StoreLE16(out + 32, layout);
  orvi::StoreLE16(out + 34, runs);
}

bool Damaged(std::string* problem, const std::string& what) {
  if (problem) *problem = what;
  return false;
}

std::string EntryText(size_t index) { return "directory entry " + std::to_string(index) + ": "; }

}  // namespace

// ---- The streams' item operations ----

int CFlatContainerFile::IndexOfStream(CFlatContainerStream* stream) {
  // ReadItem and the others call this with the lock already held, so it must be a lock the same
  // thread can take twice.
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state)) return -1;
  // The stream's remembered index is tried against the directory first. If that gives nothing, the
  // id map decides and its answer is remembered, -1 included when the item is gone.
  int index = stream->CachedIndexIn(m_entries);
  if (index < 0) {
    index = IndexOfIdLocked(stream->Id());
    stream->SetCachedIndex(index);
  }
  return index;
}

int CFlatContainerFile::ReadItem(CFlatContainerStream* stream, int64_t position, void* buffer, int n) {
  CScopedLock lock(m_link->GetLock());
  const int index = IndexOfStream(stream);
  return index < 0 ? 0 : ReadEntry(index, position, buffer, n);
}

int CFlatContainerFile::WriteItem(CFlatContainerStream* stream, int64_t position, const void* data, int n) {
  CScopedLock lock(m_link->GetLock());
  const int index = IndexOfStream(stream);
  return index < 0 ? 0 : WriteEntry(index, position, data, n);
}

int CFlatContainerFile::SetItemSize(CFlatContainerStream* stream, int64_t size) {
  CScopedLock lock(m_link->GetLock());
  const int index = IndexOfStream(stream);
  // Passing size as zeroEnd makes a grown item read as zeros from its old end up to the new one.
  return index < 0 ? 0 : ResizeEntry(index, size, size);
}

int64_t CFlatContainerFile::GetItemSize(CFlatContainerStream* stream) {
  CScopedLock lock(m_link->GetLock());
  const int index = IndexOfStream(stream);
  return index < 0 ? 0 : m_entries[static_cast<size_t>(index)].size;
}

// ---- CFlatContainerFile: open, flush, close ----

CFlatContainerFile::CFlatContainerFile() : CItemStore(STORE_KIND_FLAT), m_link(std::make_shared<FlatLink>(this)) {}

CFlatContainerFile::~CFlatContainerFile() {
  CScopedLock lock(m_link->GetLock());
  CloseLocked();
  m_link->Detach();
}

int CFlatContainerFile::Create(const CString& path, const std::function<bool(const CString& temporary)>& finish) {
  return CPagedFile::Create(
      path, [&](const CString& temporary) { return CompleteNewFile(temporary) && (!finish || finish(temporary)); });
}

// Works in two steps: a bare container header goes in through the paged file, then the file is
// opened as a store to add the item for the names. The header must already satisfy LoadDirectory:
// last id 1, no name table (-1), no entries.
bool CFlatContainerFile::CompleteNewFile(const CString& path) {
  bool ok = false;
  {
    CPagedFile paged(std::make_unique<CStdioFileStream>());
    if (paged.Open(path, OPEN_READWRITE | OPEN_COMMIT)) {
      uint8_t header[kHeaderSize] = {};
      orvi::StoreLE32(header, kContainerMagic);
      orvi::StoreLE32(header + 8, 1);
      orvi::StoreLE32(header + 12, static_cast<uint32_t>(-1));
      ok = paged.Write(kHeaderOffset, header, kHeaderSize) == kHeaderSize;
      ok = paged.Close() && ok;
    }
  }
  if (ok) {
    CFlatContainerFile store;
    ok = store.Open(path, OPEN_READWRITE | OPEN_COMMIT) == 1;
    if (ok) {
      CScopedLock lock(store.m_link->GetLock());
      // The last id goes from 1 to 2, the lowest id LoadDirectory accepts for an item. Setting
      // m_namesChanged makes Close write a table with no names, so the next open finds one to
      // read.
      const int id = store.AddItemLocked(1);
      store.m_header.nameTableId = id;
      store.m_namesChanged = true;
      ok = id > 0;
      ok = store.Close() && ok;
    }
  }
  return ok;
}

int CFlatContainerFile::Open(const CString& path, int flags) {
  CScopedLock lock(m_link->GetLock());
  CloseLocked();
  assert(m_state == StoreState::kClosed);
  bool writable = false;
  auto paged = std::make_unique<CPagedFile>(
      std::make_unique<CCachedStream>(std::make_unique<CStdioFileStream>(), m_pageCacheSize));
  m_status = OpenStorePagedFile(*paged, path, flags, &writable);
  if (!m_status.ok()) return 0;
  m_paged = std::move(paged);
  // The state is set before the directory is read, because CheckLocked refuses a store that is not
  // open.
  m_state = writable ? StoreState::kWritable : StoreState::kReadOnly;
  std::string problem;
  if (!LoadDirectory(&problem)) {
    // Asks the paged file for its stream's status, so it has to come before ResetLocked destroys
    // it.
    m_status = FailureBelow(m_paged->StreamStatus(), StoreStatusKind::kDamaged, CString::FromUtf8(problem));
    // Nothing has changed, so the paged file writes nothing as it goes.
    ResetLocked();
    return 0;
  }
  m_path = path;
  return 1;
}

// Goes from the header to the directory, the entries with their run tables, the region check and
// the name table last, since reading that item relies on regions already checked. On failure the
// members are left half filled and Open clears them.
bool CFlatContainerFile::LoadDirectory(std::string* problem) {
  uint8_t h[kHeaderSize];
  if (m_paged->Read(kHeaderOffset, h, kHeaderSize) != kHeaderSize)
    return Damaged(problem, "container header unreadable");
  if (orvi::LoadLE32(h) != kContainerMagic) return Damaged(problem, "container magic");
  m_header.lastId = static_cast<int32_t>(orvi::LoadLE32(h + 8));
  m_header.nameTableId = static_cast<int32_t>(orvi::LoadLE32(h + 12));
  const uint32_t extentMapId = orvi::LoadLE32(h + 16);
  m_header.count = static_cast<int32_t>(orvi::LoadLE32(h + 20));
  m_header.directoryOffset = static_cast<int64_t>(orvi::LoadLE64(h + 24));
  m_header.directorySize = orvi::LoadLE32(h + 32);
  if (m_header.lastId < 1) return Damaged(problem, "last id below 1");
  // A container of kinds 2-4 has its extent map; a flat file never does.
  if (extentMapId != 0) return Damaged(problem, "extent map id in a flat file");
  if (m_header.count < 0 || m_header.count > kMaxEntries) return Damaged(problem, "entry count");
  if (m_header.nameTableId != -1 && (m_header.nameTableId < 2 || m_header.nameTableId > m_header.lastId)) {
    return Damaged(problem, "name table id");
  }
  const int64_t bytes = int64_t{m_header.count} * FLAT_ENTRY_SIZE;
  // This check and the next come before the buffer is made, so a damaged count cannot ask for more
  // memory than an allocated region of the file covers.
  if (bytes > m_header.directorySize) return Damaged(problem, "directory region smaller than its entries");
  if (m_header.directorySize > 0 && !m_paged->IsAllocatedRegion(m_header.directoryOffset, m_header.directorySize)) {
    return Damaged(problem, "directory region");
  }
  std::vector<uint8_t> directory(static_cast<size_t>(bytes));
  for (int64_t at = 0; at < bytes; at += kCopyPiece) {
    const int n = static_cast<int>(std::min<int64_t>(kCopyPiece, bytes - at));
    if (m_paged->Read(m_header.directoryOffset + at, directory.data() + at, n) != n) {
      return Damaged(problem, "directory unreadable");
    }
  }

  m_entries.resize(static_cast<size_t>(m_header.count));
  m_indexOfId.reserve(m_entries.size());
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const uint8_t* d = directory.data() + i * FLAT_ENTRY_SIZE;
    CFlatEntry& e = m_entries[i];
    e.id = static_cast<int32_t>(orvi::LoadLE32(d));
    e.size = static_cast<int64_t>(orvi::LoadLE64(d + 8));
    e.allocated = static_cast<int64_t>(orvi::LoadLE64(d + 16));
    e.offset = static_cast<int64_t>(orvi::LoadLE64(d + 24));
    e.layout = orvi::LoadLE16(d + 32);
    const int runs = orvi::LoadLE16(d + 34);
    // An id of -1 marks a free slot. It keeps its place in m_entries but gets none in m_indexOfId,
    // so looking up -1 finds nothing.
    if (e.id != -1) {
      if (e.id < 2 || e.id > m_header.lastId) return Damaged(problem, EntryText(i) + "id out of range");
      if (!m_indexOfId.emplace(e.id, static_cast<int>(i)).second) return Damaged(problem, EntryText(i) + "repeated id");
    }
    if (e.layout < FLAT_LAYOUT_CONTIGUOUS || e.layout > FLAT_LAYOUT_CONTIGUOUS_THEN_CHAIN) {
      return Damaged(problem, EntryText(i) + "layout");
    }
    if ((e.layout == FLAT_LAYOUT_CHAIN) != (runs > 0)) return Damaged(problem, EntryText(i) + "run count");
    if (e.layout != FLAT_LAYOUT_CHAIN) continue;
    // The run table is checked as a region with the others; it must be readable first.
    const int64_t tableSize = RunTableSize(static_cast<size_t>(runs));
    if (!m_paged->IsAllocatedRegion(e.offset, tableSize)) return Damaged(problem, EntryText(i) + "run table region");
    std::vector<uint8_t> table(static_cast<size_t>(runs) * FLAT_RUN_RECORD_SIZE);
    if (m_paged->Read(e.offset, table.data(), static_cast<int>(table.size())) != static_cast<int>(table.size())) {
      return Damaged(problem, EntryText(i) + "run table unreadable");
    }
    // Positions follow from the lengths: runs of 2 and 3 blocks of 0x20000 bytes begin at 0 and
    // 0x40000, and the item's allocation must then be 0xA0000.
    int64_t first = 0;
    for (int r = 0; r < runs; ++r) {
      const uint8_t* record = table.data() + r * FLAT_RUN_RECORD_SIZE;
      CFlatRun run;
      run.offset = static_cast<int64_t>(orvi::LoadLE64(record));
      run.blocks = orvi::LoadLE32(record + 8);  // all 32 bits: runs of 65536 blocks and more
      run.first = first;
      if (run.blocks < 1 || run.blocks > PAGED_MAX_BLOCKS) return Damaged(problem, EntryText(i) + "run length");
      first += run.blocks * kBlock;
      e.runs.push_back(run);
    }
  }
  if (!CheckLocked(problem)) return false;

  if (m_header.nameTableId != -1) {
    const int index = IndexOfIdLocked(m_header.nameTableId);
    if (index < 0) return Damaged(problem, "name table item missing");
    const int64_t size = m_entries[static_cast<size_t>(index)].size;
    // Bounding the size by the entry count keeps the buffer below in proportion to the directory;
    // ReadEntry takes an int, hence the second limit.
    if (size > NameTableLength(static_cast<size_t>(m_header.count)) || size > INT32_MAX) {
      return Damaged(problem, "name table size");
    }
    std::vector<uint8_t> table(static_cast<size_t>(size));
    if (ReadEntry(index, 0, table.data(), static_cast<int>(size)) != size ||
        !DecodeNameTable(table.data(), table.size(), &m_names)) {
      return Damaged(problem, "name table");
    }
  }
  return true;
}

// Gathers the regions in use, the paged file's own included, while checking each alone, and looks
// for overlaps at the end. Two items sharing a region would otherwise overwrite each other, or
// free it twice.
bool CFlatContainerFile::CheckLocked(std::string* problem) {
  if (!IsOpenState(m_state)) return Damaged(problem, "store closed");
  std::vector<CPagedRegion> regions = m_paged->OwnRegions();
  if (m_header.directorySize > 0) {
    if (!m_paged->IsAllocatedRegion(m_header.directoryOffset, m_header.directorySize)) {
      return Damaged(problem, "directory region");
    }
    regions.push_back({m_header.directoryOffset, m_header.directorySize});
  }
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const CFlatEntry& e = m_entries[i];
    if (e.size < 0 || e.allocated < e.size) return Damaged(problem, EntryText(i) + "size past its allocation");
    if (e.layout == FLAT_LAYOUT_CHAIN) {
      if (e.runs.empty() || e.runs.size() > FLAT_MAX_RUNS) return Damaged(problem, EntryText(i) + "run count");
      const int64_t tableSize = RunTableSize(e.runs.size());
      if (!m_paged->IsAllocatedRegion(e.offset, tableSize)) return Damaged(problem, EntryText(i) + "run table region");
      regions.push_back({e.offset, tableSize});
      int64_t first = 0;
      for (const CFlatRun& run : e.runs) {
        // Each run has to begin where the one before it ended, because ForEachPiece steps from run
        // to run without looking for gaps.
        if (run.first != first || !m_paged->IsAllocatedRegion(run.offset, run.blocks * kBlock)) {
          return Damaged(problem, EntryText(i) + "run region");
        }
        regions.push_back({run.offset, run.blocks * kBlock});
        first += run.blocks * kBlock;
      }
      if (first != e.allocated) return Damaged(problem, EntryText(i) + "runs do not add up to the allocation");
    } else if (e.allocated == 0) {
      if (e.offset != 0) return Damaged(problem, EntryText(i) + "offset without allocation");
    } else {
      if (e.layout == FLAT_LAYOUT_CONTIGUOUS_THEN_CHAIN && e.allocated > kBlock) {
        return Damaged(problem, EntryText(i) + "layout 3 past one big block");
      }
      if (RoundAllocationSize(e.allocated) != e.allocated || !m_paged->IsAllocatedRegion(e.offset, e.allocated)) {
        return Damaged(problem, EntryText(i) + "region");
      }
      regions.push_back({e.offset, e.allocated});
    }
  }
  if (FindOverlap(regions) >= 0) return Damaged(problem, "regions overlap");
  return true;
}

bool CFlatContainerFile::Check(CString* problem) {
  CScopedLock lock(m_link->GetLock());
  std::string text;
  if (CheckLocked(&text)) return true;
  if (problem) *problem = CString::FromUtf8(text);
  return false;
}

bool CFlatContainerFile::CheckIntegrity(std::string* problem) {
  CScopedLock lock(m_link->GetLock());
  return CheckLocked(problem);
}

int64_t CFlatContainerFile::AllocateRegion(int64_t size) {
  const int64_t region = m_paged->Allocate(size);
  if (region != 0) m_fresh.insert(region);
  return region;
}

// An item that grows twice between two flushes gives its middle region straight back, as no
// flushed directory names it. The region from before the first flush stays whole until the next
// one, since the header on disk still leads to it. A size of 0 stands for nothing allocated, as
// with the first directory.
void CFlatContainerFile::RetireRegion(int64_t offset, int64_t size) {
  if (size <= 0) return;
  assert(offset > 0 && offset % PAGED_PAGE_SIZE == 0);
  if (m_fresh.erase(offset)) {
    // No flushed directory refers to it: it can go at once.
    m_paged->Free(offset, size);
  } else {
    m_paged->FreeAfterFlush(offset, size);
  }
}

// The entry still names the regions afterwards, so the caller has to give it new ones or clear it.
// For a chain, allocated is a total over the runs and not a region's size, so the table and each
// run are retired one by one.
void CFlatContainerFile::RetireEntryRegions(const CFlatEntry& e) {
  if (e.layout != FLAT_LAYOUT_CHAIN) {
    RetireRegion(e.offset, e.allocated);
    return;
  }
  RetireRegion(e.offset, RunTableSize(e.runs.size()));
  for (const CFlatRun& run : e.runs) RetireRegion(run.offset, run.blocks * kBlock);
}

// The minimum of 4096 gives even an empty directory a region. offset and size are set after the
// last byte is written, so on failure the caller's values still stand.
bool CFlatContainerFile::WriteNewRegion(const std::vector<uint8_t>& bytes, int64_t* offset, int64_t* size) {
  const int64_t regionSize = RoundAllocationSize(std::max<int64_t>(4096, static_cast<int64_t>(bytes.size())));
  const int64_t region = AllocateRegion(regionSize);
  if (region == 0) return false;
  for (size_t at = 0; at < bytes.size(); at += kCopyPiece) {
    const int n = static_cast<int>(std::min<size_t>(kCopyPiece, bytes.size() - at));
    if (m_paged->Write(region + static_cast<int64_t>(at), bytes.data() + at, n) != n) return false;
  }
  *offset = region;
  *size = regionSize;
  return true;
}

bool CFlatContainerFile::CanChange() const { return m_state == StoreState::kWritable && m_paged->IsWritable(); }

// After this CanChange is false, so no later flush can publish a directory that belongs to
// half-made changes.
void CFlatContainerFile::Fail() {
  assert(m_state == StoreState::kWritable || m_state == StoreState::kFailed);
  m_state = StoreState::kFailed;
  m_paged->SetFailed();
  m_status.Keep(PagedWriteFailure(*m_paged));
}

void CFlatContainerFile::SetFailed(const StoreStatus& cause) {
  CScopedLock lock(m_link->GetLock());
  if (m_state != StoreState::kWritable && m_state != StoreState::kFailed) return;
  m_status.Keep(cause);
  Fail();
}

int CFlatContainerFile::FlushLocked() {
  if (!IsOpenState(m_state)) return 0;
  if (m_state == StoreState::kReadOnly) return 1;
  if (!CanChange()) return 0;
  if (!WriteCommit()) {
    Fail();
    return 0;
  }
  return 1;
}

bool CFlatContainerFile::WriteCommit() {
  assert(CanChange());
  // Item bytes are written in place, so when names and directory are unchanged the paged file's
  // flush is enough.
  if (!m_namesChanged && !m_directoryChanged) return m_paged->Flush() != 0;

  // The name table and the directory go to new regions, and the paged file's flush writes the
  // header that points to them last: a kill or a failed write at any point leaves the old
  // header, directory and names, whose regions are given back only after the flush.
  if (m_namesChanged) {
    // Names go first because the new table changes its own entry, which the directory below must
    // already show.
    const int index = IndexOfIdLocked(m_header.nameTableId);
    if (index >= 0) {
      std::vector<uint8_t> table = EncodeNameTableHead(m_names.Count());
      const std::vector<uint8_t> records = EncodeNameRecords(m_names, 0);
      table.insert(table.end(), records.begin(), records.end());
      CFlatEntry& e = m_entries[static_cast<size_t>(index)];
      int64_t offset = 0;
      int64_t size = 0;
      if (!WriteNewRegion(table, &offset, &size)) return false;
      // Reads the old offset and sizes from the entry, so it stands before they are replaced, and
      // after the write so that a failure leaves the entry as it was.
      RetireEntryRegions(e);
      e.layout = FLAT_LAYOUT_CONTIGUOUS;
      e.runs.clear();
      e.offset = offset;
      e.allocated = size;
      e.size = static_cast<int64_t>(table.size());
      m_directoryChanged = true;
    }
    m_namesChanged = false;
  }
  std::vector<uint8_t> directory(m_entries.size() * FLAT_ENTRY_SIZE);
  for (size_t i = 0; i < m_entries.size(); ++i) EncodeEntry(m_entries[i], directory.data() + i * FLAT_ENTRY_SIZE);
  int64_t directoryOffset = 0;
  int64_t directorySize = 0;
  if (!WriteNewRegion(directory, &directoryOffset, &directorySize)) return false;
  RetireRegion(m_header.directoryOffset, m_header.directorySize);
  m_header.directoryOffset = directoryOffset;
  m_header.directorySize = directorySize;

  // The bytes not set here stay 0, among them the extent map id at 16, which LoadDirectory
  // requires to be 0. The count comes from m_entries, as m_header.count is set at load and does
  // not follow added items.
  uint8_t h[kHeaderSize] = {};
  orvi::StoreLE32(h, kContainerMagic);
  orvi::StoreLE32(h + 8, static_cast<uint32_t>(m_header.lastId));
  orvi::StoreLE32(h + 12, static_cast<uint32_t>(m_header.nameTableId));
  orvi::StoreLE32(h + 20, static_cast<uint32_t>(m_entries.size()));
  orvi::StoreLE64(h + 24, static_cast<uint64_t>(directoryOffset));
  orvi::StoreLE32(h + 32, static_cast<uint32_t>(directorySize));
  m_paged->SetHeaderTail(h, kHeaderSize);
  if (!m_paged->Flush()) return false;
  m_directoryChanged = false;
  // The file's directory now refers to every region allocated so far.
  m_fresh.clear();
  return true;
}

int CFlatContainerFile::Flush() {
  CScopedLock lock(m_link->GetLock());
  return FlushLocked();
}

// m_status is left alone, so the outcome of a failed open or close can still be asked for
// afterwards.
void CFlatContainerFile::ResetLocked() {
  m_paged.reset();
  m_state = StoreState::kClosed;
  m_entries.clear();
  m_indexOfId.clear();
  m_names.Clear();
  m_header = Header();
  m_directoryChanged = false;
  m_namesChanged = false;
  m_fresh.clear();
  m_link->EndOpen();
}

int CFlatContainerFile::CloseLocked() {
  if (!IsOpenState(m_state)) return 1;
  int ok = FlushLocked();
  ok = m_paged->Close() && ok;
  if (!ok) m_status.Keep(PagedWriteFailure(*m_paged));
  ResetLocked();
  return ok ? 1 : 0;
}

StoreStatus CFlatContainerFile::status() {
  CScopedLock lock(m_link->GetLock());
  if (m_paged) m_status.Keep(m_paged->StreamStatus());
  return m_status;
}

int CFlatContainerFile::Close() {
  CScopedLock lock(m_link->GetLock());
  return CloseLocked();
}

int CFlatContainerFile::IsOpen() {
  CScopedLock lock(m_link->GetLock());
  return IsOpenState(m_state) ? 1 : 0;
}

// ---- Directory and names ----

bool CFlatContainerFile::IsLiveIndex(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_entries.size() && m_entries[static_cast<size_t>(index)].id > 0;
}

int CFlatContainerFile::IndexOfIdLocked(int id) const {
  const auto found = m_indexOfId.find(id);
  return found == m_indexOfId.end() ? -1 : found->second;
}

int CFlatContainerFile::IndexOfId(int id) {
  CScopedLock lock(m_link->GetLock());
  return IsOpenState(m_state) && id >= 0 ? IndexOfIdLocked(id) : -1;
}

int CFlatContainerFile::IdAt(int index) {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state) || index < 0 || static_cast<size_t>(index) >= m_entries.size()) return -1;
  return m_entries[static_cast<size_t>(index)].id;
}

int CFlatContainerFile::Count() {
  CScopedLock lock(m_link->GetLock());
  return static_cast<int>(m_entries.size());
}

bool CFlatContainerFile::GetEntry(int id, CFlatEntry* entry) {
  CScopedLock lock(m_link->GetLock());
  const int index = IsOpenState(m_state) ? IndexOfIdLocked(id) : -1;
  if (index < 0) return false;
  *entry = m_entries[static_cast<size_t>(index)];
  return true;
}

std::unique_ptr<CStream> CFlatContainerFile::OpenItem(int id) {
  CScopedLock lock(m_link->GetLock());
  const int index = IsOpenState(m_state) && id >= 0 ? IndexOfIdLocked(id) : -1;
  if (index < 0) return nullptr;
  return std::make_unique<CFlatContainerStream>(m_link, id, index);
}

// Ids and slots are not reused: lastId goes up by one each time and the entry is appended, so a
// stream on a deleted item cannot end up at a new one. No space is taken yet; the first growth
// allocates it.
int CFlatContainerFile::AddItemLocked(int contiguous) {
  if (!CanChange() || m_header.lastId == INT32_MAX || static_cast<int64_t>(m_entries.size()) >= kMaxEntries) return -1;
  CFlatEntry entry;
  entry.id = ++m_header.lastId;
  entry.layout = contiguous ? FLAT_LAYOUT_CONTIGUOUS : FLAT_LAYOUT_CONTIGUOUS_THEN_CHAIN;
  m_entries.push_back(entry);
  m_indexOfId.emplace(entry.id, static_cast<int>(m_entries.size() - 1));
  m_directoryChanged = true;
  return entry.id;
}

int CFlatContainerFile::AddItem(int contiguous) {
  CScopedLock lock(m_link->GetLock());
  return AddItemLocked(contiguous);
}

int CFlatContainerFile::AddNamedItem(const CString& name, int contiguous) {
  CScopedLock lock(m_link->GetLock());
  // Without the name table item WriteCommit would have no place for the names. Whatever can refuse
  // the name comes before the item is added, so no nameless item is left behind.
  if (!CanChange() || !IsStorableItemName(name) || IndexOfIdLocked(m_header.nameTableId) < 0 ||
      static_cast<int64_t>(m_names.Count()) >= MAX_NAME_RECORDS) {
    return -1;
  }
  for (size_t i = 0; i < m_names.Count(); ++i) {
    if (ItemNamesMatch(m_names.NameAt(i), name)) return -1;
  }
  const int id = AddItemLocked(contiguous);
  if (id < 0) return -1;
  m_names.Add(name, id);
  m_namesChanged = true;
  return id;
}

int CFlatContainerFile::DeleteItem(int id) {
  CScopedLock lock(m_link->GetLock());
  if (!CanChange() || id < 0 || id == m_header.nameTableId) return 0;
  const int index = IndexOfIdLocked(id);
  if (index < 0) return 0;
  const int named = m_names.PositionOfId(id);
  if (named >= 0) {
    m_names.RemoveAt(static_cast<size_t>(named));
    m_namesChanged = true;
  }
  // Its space is free again after the flush that drops it (at once when no flush named it).
  CFlatEntry& entry = m_entries[static_cast<size_t>(index)];
  RetireEntryRegions(entry);
  // The slot is cleared and not removed, since removing it would shift the entries behind it and
  // make m_indexOfId and the streams' remembered indexes wrong.
  entry = CFlatEntry();
  m_indexOfId.erase(id);
  m_directoryChanged = true;
  return 1;
}

CString CFlatContainerFile::NameOfId(int id) {
  CScopedLock lock(m_link->GetLock());
  const int position = m_names.PositionOfId(id);
  return position < 0 ? CString() : CString(m_names.NameAt(static_cast<size_t>(position)));
}

std::vector<CString> CFlatContainerFile::ListNames() {
  CScopedLock lock(m_link->GetLock());
  std::vector<CString> list;
  list.reserve(m_names.Count());
  for (size_t i = 0; i < m_names.Count(); ++i) list.emplace_back(m_names.NameAt(i));
  return list;
}

int CFlatContainerFile::IdOfName(const CString& name) {
  CScopedLock lock(m_link->GetLock());
  if (!IsStorableItemName(name)) return -1;
  for (size_t i = 0; i < m_names.Count(); ++i) {
    if (ItemNamesMatch(m_names.NameAt(i), name)) return m_names.IdAt(i);
  }
  return -1;
}

// ---- Item bytes ----

CFlatRun CFlatContainerFile::LocateRun(CFlatContainerStream* stream, int64_t p) {
  CScopedLock lock(m_link->GetLock());
  const CFlatRun none{0, 0, -1};
  const int index = stream ? IndexOfStream(stream) : -1;
  if (index < 0) return none;
  const CFlatEntry& e = m_entries[static_cast<size_t>(index)];
  // Finds the first run that begins after p; the one before it is the candidate. With runs
  // beginning at 0 and 0x40000, p = 0x50000 gives the second, and the test at the end rejects a p
  // behind the last run.
  const auto after =
      std::upper_bound(e.runs.begin(), e.runs.end(), p, [](int64_t q, const CFlatRun& run) { return q < run.first; });
  if (p < 0 || after == e.runs.begin()) return none;
  const CFlatRun& run = *(after - 1);
  return p < run.first + run.blocks * kBlock ? run : none;
}

// Calls piece with a file offset and a length for each stretch, in item order, until one returns
// false. The bound is the allocation and not the item's size, so callers limit the range
// themselves. In a chain, earlier pieces may be done before the range is found to run out.
template <class Piece>
bool CFlatContainerFile::ForEachPiece(const CFlatEntry& e, int64_t p, int64_t n, Piece piece) {
  if (n <= 0) return true;
  if (e.layout != FLAT_LAYOUT_CHAIN) {
    if (p + n > e.allocated) return false;
    return piece(e.offset + p, n);
  }
  auto run =
      std::upper_bound(e.runs.begin(), e.runs.end(), p, [](int64_t q, const CFlatRun& r) { return q < r.first; });
  if (run == e.runs.begin()) return false;
  --run;
  while (n > 0) {
    if (run == e.runs.end()) return false;
    // After the first turn p is the start of the next run, so into is 0. With a first run of
    // 0x40000 bytes, 0x2000 bytes from 0x3F000 become 0x1000 at its end and 0x1000 at the start of
    // the second.
    const int64_t into = p - run->first;
    const int64_t take = std::min(n, run->blocks * kBlock - into);
    if (take <= 0) return false;
    if (!piece(run->offset + into, take)) return false;
    p += take;
    n -= take;
    ++run;
  }
  return true;
}

int CFlatContainerFile::ReadEntry(int index, int64_t p, void* buffer, int n) {
  assert(IsLiveIndex(index));
  const CFlatEntry& e = m_entries[static_cast<size_t>(index)];
  if (n <= 0 || p < 0 || p >= e.size) return 0;
  const int64_t want = std::min<int64_t>(n, e.size - p);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  ForEachPiece(e, p, want, [&](int64_t at, int64_t length) REQUIRES(m_link->GetLock()) {
    const int got = m_paged->Read(at, out + done, static_cast<int>(length));
    done += std::max(got, 0);
    return got == length;
  });
  return static_cast<int>(done);
}

int CFlatContainerFile::WriteEntry(int index, int64_t p, const void* data, int n) {
  assert(IsLiveIndex(index));
  if (!CanChange() || n <= 0 || p < 0 || p > INT64_MAX - n) return 0;
  // The name table is the store's own: it is written whole at flush, never through a stream.
  if (m_entries[static_cast<size_t>(index)].id == m_header.nameTableId) return 0;
  // Zeros are asked for up to p, as the write itself fills the rest: for a size of 100 and 50
  // bytes at 300, the item becomes 350 long and 100 to 299 are cleared.
  if (p + n > m_entries[static_cast<size_t>(index)].size && !ResizeEntry(index, p + n, p)) return 0;
  const CFlatEntry& e = m_entries[static_cast<size_t>(index)];
  const auto* in = static_cast<const uint8_t*>(data);
  int64_t done = 0;
  ForEachPiece(e, p, n, [&](int64_t at, int64_t length) REQUIRES(m_link->GetLock()) {
    const int written = m_paged->Write(at, in + done, static_cast<int>(length));
    done += std::max(written, 0);
    return written == length;
  });
  // The entry may already have its larger size; failing the store keeps the next commit from
  // publishing a size whose bytes were not written.
  if (done < n) Fail();
  return static_cast<int>(done);
}

bool CFlatContainerFile::MoveData(int64_t from, int64_t to, int64_t n) {
  if (from == to) return true;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(n, kCopyPiece)));
  for (int64_t at = 0; at < n; at += kCopyPiece) {
    const int piece = static_cast<int>(std::min<int64_t>(kCopyPiece, n - at));
    if (m_paged->Read(from + at, buffer.data(), piece) != piece) return false;
    if (m_paged->Write(to + at, buffer.data(), piece) != piece) return false;
  }
  return true;
}

// Clears what a reused region or an earlier, longer item left there. A piece at 0x100000 of
// 0x20000 bytes, with the file 0x110000 long before the growth, needs zeros in its first 0x10000
// bytes.
bool CFlatContainerFile::ZeroItemBytes(const CFlatEntry& e, int64_t from, int64_t to, int64_t oldLength) {
  static const uint8_t kZeros[kCopyPiece] = {};
  return ForEachPiece(e, from, to - from, [&](int64_t at, int64_t length) REQUIRES(m_link->GetLock()) {
    // What lies past the old end of the file was grown as zeros.
    const int64_t end = std::min(at + length, oldLength);
    for (; at < end; at += kCopyPiece) {
      const int piece = static_cast<int>(std::min<int64_t>(kCopyPiece, end - at));
      if (m_paged->Write(at, kZeros, piece) != piece) return false;
    }
    return true;
  });
}

// Takes new space when size is past the allocation and otherwise changes the size alone, so
// shrinking gives nothing back. zeroEnd tells up to where new bytes must read as zeros. The entry
// is changed after the writes a growth needs have succeeded, so a failed allocation or copy leaves
// it as it was.
int CFlatContainerFile::ResizeEntry(int index, int64_t size, int64_t zeroEnd) {
  assert(IsLiveIndex(index));
  CFlatEntry& e = m_entries[static_cast<size_t>(index)];
  if (!CanChange() || size < 0 || e.id == m_header.nameTableId) return 0;
  const int64_t oldSize = e.size;
  // Taken before a region is allocated, as that can lengthen the file and ZeroItemBytes needs the
  // length from before.
  const int64_t oldLength = m_paged->GetSize();
  if (size > e.allocated) {
    const int64_t v = RoundAllocationSize(size);
    if (v <= 0) return 0;
    if (e.layout == FLAT_LAYOUT_CHAIN) {
      // A chain grows by the difference, without copying: with 2 blocks allocated and v at 3
      // blocks, the new run has 1 block and begins at 0x40000.
      const int64_t add = v - e.allocated;
      if (e.runs.size() >= FLAT_MAX_RUNS || add / kBlock > UINT32_MAX) return 0;
      const int64_t region = AllocateRegion(add);
      if (region == 0) return 0;
      const CFlatRun run{region, add / kBlock, e.allocated};
      const int64_t table = RunTableSize(e.runs.size());
      if (static_cast<int64_t>(e.runs.size() + 1) * FLAT_RUN_RECORD_SIZE > table) {
        // The table is full: all records go to a larger one.
        const int64_t newTable = AllocateRegion(RunTableSize(e.runs.size() + 1));
        if (newTable == 0) {
          RetireRegion(region, add);
          return 0;
        }
        std::vector<uint8_t> records((e.runs.size() + 1) * FLAT_RUN_RECORD_SIZE);
        for (size_t r = 0; r < e.runs.size(); ++r) EncodeRun(e.runs[r], records.data() + r * FLAT_RUN_RECORD_SIZE);
        EncodeRun(run, records.data() + e.runs.size() * FLAT_RUN_RECORD_SIZE);
        if (m_paged->Write(newTable, records.data(), static_cast<int>(records.size())) !=
            static_cast<int>(records.size())) {
          return 0;
        }
        RetireRegion(e.offset, table);
        e.offset = newTable;
      } else {
        // The record goes in place behind those in use. The flushed directory's run count does not
        // reach it, so the old state still reads correctly until the next commit.
        uint8_t record[FLAT_RUN_RECORD_SIZE];
        EncodeRun(run, record);
        const int64_t at = e.offset + static_cast<int64_t>(e.runs.size()) * FLAT_RUN_RECORD_SIZE;
        if (m_paged->Write(at, record, FLAT_RUN_RECORD_SIZE) != FLAT_RUN_RECORD_SIZE) return 0;
      }
      e.runs.push_back(run);
    } else {
      const bool chain = e.layout == FLAT_LAYOUT_CONTIGUOUS_THEN_CHAIN && v > kBlock;
      if (chain && v / kBlock > UINT32_MAX) return 0;
      const int64_t region = AllocateRegion(v);
      if (region == 0) return 0;
      if (oldSize > 0 && !MoveData(e.offset, region, oldSize)) {
        RetireRegion(region, v);
        return 0;
      }
      int64_t table = 0;
      if (chain) {
        table = AllocateRegion(RunTableSize(1));
        uint8_t record[FLAT_RUN_RECORD_SIZE];
        EncodeRun(CFlatRun{region, v / kBlock, 0}, record);
        if (table == 0 || m_paged->Write(table, record, FLAT_RUN_RECORD_SIZE) != FLAT_RUN_RECORD_SIZE) {
          if (table != 0) RetireRegion(table, RunTableSize(1));
          RetireRegion(region, v);
          return 0;
        }
      }
      // The data, and for a chain the run table, are written by now, so the old region can go.
      // When the item becomes a chain, e.offset changes its meaning from the data to the table.
      RetireRegion(e.offset, e.allocated);
      if (chain) {
        e.layout = FLAT_LAYOUT_CHAIN;
        e.offset = table;
        e.runs = {CFlatRun{region, v / kBlock, 0}};
      } else {
        e.offset = region;
      }
    }
    e.allocated = v;
  }
  e.size = size;
  assert(e.size <= e.allocated && (e.layout != FLAT_LAYOUT_CHAIN || !e.runs.empty()));
  m_directoryChanged = true;
  // Bytes between the old and the new end may hold old contents, as a shrunk item keeps its
  // region. The range is held within the two sizes: a write at 80 into an item of 100 passes
  // zeroEnd 80, which max raises to 100, and nothing is cleared.
  if (size > oldSize && !ZeroItemBytes(e, oldSize, std::min(size, std::max(zeroEnd, oldSize)), oldLength)) return 0;
  return 1;
}
