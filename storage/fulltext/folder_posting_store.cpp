/*
 * Keeps short posting lists in one in-memory arena and long ones in files of their own; an entry's
 * size alone tells which. Appends and cuts adjust an entry's location and capacity but leave its
 * size to the caller, so the size they see is the old one. FlushStorage packs the arena, syncs the
 * list files, writes arena, entries and header under pending names and has CommitPendingFlush
 * rename them. OpenStorage runs that same step before reading, so an interrupted flush is settled
 * first.
 */
#include "storage/fulltext/folder_posting_store.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "common/folders.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "platform/atomic_write.h"
#include "platform/file_system.h"
#include "storage/containers/store_status.h"
#include "storage/fulltext/posting_store_path.h"

namespace {

constexpr char16_t kRootName[] = u"root.dat";
constexpr char16_t kSlotName[] = u"slot.dat";
constexpr char16_t kArenaName[] = u"phrase.dat";
constexpr int64_t kRunUnit = 16;
// List files kept open between flushes; past this many they are synced and closed early.
constexpr size_t kMaxOpenListFiles = 64;

// Rounds up to whole 16-byte units: 0 stays 0, 16 stays 16, and 17 gives 32.
int64_t RoundToRun(int64_t bytes) { return (bytes + kRunUnit - 1) / kRunUnit * kRunUnit; }

bool IsArenaList(const CPostingEntry& entry) { return entry.size < FOLDER_ARENA_LIST_LIMIT; }

// Reads the first n bytes of the file into *bytes. False when it does not open, is shorter, or
// cannot be read.
bool ReadFilePrefix(const std::string& path, int64_t n, std::vector<uint8_t>* bytes) {
  const std::unique_ptr<orvi::File> file = orvi::GetFileSystem().Open(path, orvi::OpenMode::kRead);
  if (!file || file->Size() < n) return false;
  bytes->assign(static_cast<size_t>(n), 0);
  return n == 0 || file->ReadAt(0, bytes->data(), static_cast<size_t>(n)) == n;
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  return static_cast<bool>(orvi::WriteFileAtomically(orvi::GetFileSystem(), path, bytes.data(), bytes.size(), true));
}

// A flush writes the three files under these names first; "root.dat.new", written last, is
// its commit point (see CommitPendingFlush).
CString PendingName(const char16_t* name) { return CString(name) + u".new"; }

}  // namespace

// Widened to 64 bits before the sign is dropped: negating -2147483648 as an int32 would overflow.
CString FolderPostingListName(int32_t key) {
  return CString::FromUtf8((key < 0 ? "M" + std::to_string(-int64_t{key}) : std::to_string(key)) + ".dat");
}

int CreateFolderPostingStore(const CString& path) {
  if (!IsSafePostingStorePath(path)) return 0;
  const CString folder = PathWithoutExtension(path);
  const std::string fsFolder = ToFsPath(folder);
  if (!MakeFolderTree(fsFolder)) return 0;
  CPostingStoreHeader header;
  header.endUnit = 3;
  if (!WriteWhole(ToFsPath(JoinPath(folder, kRootName)), EncodePostingHeader(header))) return 0;
  // The folder's own name lasts through a crash once its parent is synced.
  return orvi::GetFileSystem().SyncFolder(orvi::FolderOfPath(fsFolder)) ? 1 : 0;
}

CFolderPostingStore::~CFolderPostingStore() {
  CMutexLock lock(m_mutex);
  CloseStorage();
}

int64_t CFolderPostingStore::GetWaste() {
  CMutexLock lock(m_mutex);
  return m_waste;
}

std::string CFolderPostingStore::FsPath(const CString& name) const { return ToFsPath(JoinPath(m_folder, name)); }

// Drops this class's storage state without a sync or a flush. OpenStorage counts on the zeroed
// m_arenaUsed and m_waste, which it does not reset itself.
void CFolderPostingStore::CloseStorage() {
  m_written.clear();
  m_newNames = false;
  m_syncFailed = false;
  m_folder = CString();
  m_arena = {};
  m_arenaUsed = 0;
  m_waste = 0;
}

bool CFolderPostingStore::OpenStorage(CItemStore* /*store*/, int /*itemId*/, const CString& path) {
  if (!IsSafePostingStorePath(path)) return false;
  m_folder = PathWithoutExtension(path);
  if (!CommitPendingFlush()) return false;
  std::vector<uint8_t> root;
  if (!ReadFilePrefix(FsPath(kRootName), POSTING_HEADER_BYTES, &root) ||
      !DecodePostingHeader(root.data(), root.size(), &m_header)) {
    return false;
  }
  // Multiplied in 64 bits, so a damaged count such as 0x7FFFFFFF gives a size past INT32_MAX and
  // is refused before a buffer is allocated for it.
  const int64_t entryBytes = int64_t{m_header.count} * POSTING_ENTRY_BYTES;
  std::vector<uint8_t> slots;
  if (entryBytes > INT32_MAX || (m_header.count > 0 && !ReadFilePrefix(FsPath(kSlotName), entryBytes, &slots)) ||
      !LoadEntries(slots.data(), m_header.count)) {
    return false;
  }
  const std::string arenaPath = FsPath(kArenaName);
  if (orvi::GetFileSystem().Stat(arenaPath).exists) {
    if (!orvi::ReadWholeFile(orvi::GetFileSystem(), arenaPath, &m_arena)) return false;
    m_arenaUsed = static_cast<int64_t>(m_arena.size());
  } else {
    // m_arenaUsed stays 0 here, so an entry that still names a run fails in CheckLocations.
    m_arena.assign(static_cast<size_t>(FOLDER_ARENA_FRESH_BYTES), 0);
  }
  return CheckLocations();
}

bool CFolderPostingStore::CheckLocations() {
  // Arena runs {offset, capacity}, which must lie inside the arena and not overlap: an append
  // writes up to its run's capacity.
  std::vector<std::pair<int64_t, int64_t>> runs;
  for (const CPostingEntry& entry : m_entries) {
    if (!IsArenaList(entry)) {
      const std::unique_ptr<orvi::File> file = orvi::GetFileSystem().Open(
          FsPath(FolderPostingListName(entry.key)), orvi::OpenMode::kReadWrite, nullptr, orvi::OpenLinks::kRefuse);
      // A longer file passes, since appends that were never flushed may have left bytes past the
      // size.
      if (!file || file->Size() < entry.size) return false;
      continue;
    }
    if (entry.capacity == 0 && entry.size == 0) continue;
    const int64_t offset = int64_t{entry.location} * kRunUnit;
    if (entry.location < 0 || entry.capacity < entry.size || offset + entry.capacity > m_arenaUsed) return false;
    runs.emplace_back(offset, entry.capacity);
  }
  // Once sorted by offset, runs need comparing with their neighbour only. Runs {0, 16} and {16,
  // 48} just touch and pass; {0, 16} and {0, 48} fail as 16 > 0.
  std::sort(runs.begin(), runs.end());
  for (size_t i = 1; i < runs.size(); ++i) {
    if (runs[i - 1].first + runs[i - 1].second > runs[i].first) return false;
  }
  return true;
}

// The size after the append decides: 0xFFF0 + 15 = 0xFFFF bytes stay in the arena, while one byte
// more makes 0x10000 and goes to a file.
bool CFolderPostingStore::AppendData(CPostingEntry* entry, const uint8_t* bytes, int32_t n) {
  if (int64_t{entry->size} + n < FOLDER_ARENA_LIST_LIMIT) return AppendToArena(entry, bytes, n);
  return AppendToFile(entry, bytes, n);
}

int64_t CFolderPostingStore::TakeRun(int64_t bytes) {
  const int64_t capacity = static_cast<int64_t>(m_arena.size());
  if (m_arenaUsed + bytes > capacity) {
    // At least doubles the capacity: a full 0x100000 bytes plus a run of 16 grow to 0x200000. The
    // resize may move the buffer, so callers must take arena addresses after this call.
    const int64_t grown = capacity + std::max(capacity, bytes);
    if (grown / kRunUnit > INT32_MAX) return -1;
    m_arena.resize(static_cast<size_t>(grown));
  }
  const int64_t offset = m_arenaUsed;
  m_arenaUsed += bytes;
  return offset;
}

bool CFolderPostingStore::AppendToArena(CPostingEntry* entry, const uint8_t* bytes, int32_t n) {
  // Comes before the capacity test because compaction moves runs and trims capacities, and both
  // are read below.
  if (m_waste > FOLDER_ARENA_COMPACT_WASTE) Compact();
  if (int64_t{entry->size} + n > entry->capacity) {
    // The new run has room up to the next multiple of 16 only. A list of 1 byte in a 16-byte run
    // that gets 20 more needs 21, takes a run of 32 and leaves 16 bytes wasted.
    const int64_t run = RoundToRun(int64_t{entry->size} + n);
    const int64_t offset = TakeRun(run);
    if (offset < 0) return false;
    if (entry->size > 0) {
      std::memmove(m_arena.data() + offset, m_arena.data() + int64_t{entry->location} * kRunUnit,
                   static_cast<size_t>(entry->size));
    }
    m_waste += entry->capacity;
    entry->location = static_cast<int32_t>(offset / kRunUnit);
    entry->capacity = static_cast<int32_t>(run);
  }
  std::memcpy(m_arena.data() + int64_t{entry->location} * kRunUnit + entry->size, bytes, static_cast<size_t>(n));
  return true;
}

bool CFolderPostingStore::AppendToFile(CPostingEntry* entry, const uint8_t* bytes, int32_t n) {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  auto open = m_written.find(entry->key);
  const bool leaving = IsArenaList(*entry);
  if (open == m_written.end() || leaving) {
    // A failure here is kept for the next flush and does not fail this append. The call empties
    // m_written, so the iterator found above is dead until it is set again below.
    if (m_written.size() >= kMaxOpenListFiles && !SyncListFiles()) m_syncFailed = true;
    // A list leaving the arena starts a new file: one left by an unflushed earlier run of the
    // store holds nothing its entries name.
    std::unique_ptr<orvi::File> file = fs.Open(FsPath(FolderPostingListName(entry->key)),
                                               leaving ? orvi::OpenMode::kTruncate : orvi::OpenMode::kReadWrite,
                                               nullptr, orvi::OpenLinks::kRefuse);
    if (!file) return false;
    m_newNames = m_newNames || leaving;
    open = m_written.insert_or_assign(entry->key, std::move(file)).first;
  }
  orvi::File& file = *open->second;
  // Written at the entry's size, not the file's end: bytes past it are no flushed state's.
  const bool written = (!leaving || entry->size == 0 ||
                        file.WriteAt(0, m_arena.data() + int64_t{entry->location} * kRunUnit,
                                     static_cast<size_t>(entry->size)) == entry->size) &&
                       file.WriteAt(entry->size, bytes, static_cast<size_t>(n)) == n;
  if (!written) return false;
  // The run it leaves is counted once, here; the capacity stays as it was.
  if (leaving) m_waste += entry->capacity;
  return true;
}

// Moves a list only when the cut takes it from its file back under the arena limit. One that stays
// long keeps its file, where later appends overwrite the cut bytes from the new size on.
bool CFolderPostingStore::CutData(CPostingEntry* entry, int32_t size) {
  if (IsArenaList(*entry) || size >= FOLDER_ARENA_LIST_LIMIT) return true;
  if (size == 0) {
    entry->location = -1;
    entry->capacity = 0;
    return true;
  }
  std::vector<uint8_t> kept(static_cast<size_t>(size));
  if (!ReadFromFile(entry->key, 0, size, kept.data())) return false;
  const int64_t run = RoundToRun(size);
  const int64_t offset = TakeRun(run);
  if (offset < 0) return false;
  std::memcpy(m_arena.data() + offset, kept.data(), kept.size());
  entry->location = static_cast<int32_t>(offset / kRunUnit);
  entry->capacity = static_cast<int32_t>(run);
  return true;
}

bool CFolderPostingStore::SyncListFiles() {
  bool synced = true;
  // synced stands last so that one failure does not stop the remaining files from being synced and
  // closed.
  for (auto& [key, file] : m_written) synced = file->Sync() && file->Close() && synced;
  m_written.clear();
  if (std::exchange(m_newNames, false)) synced = orvi::GetFileSystem().SyncFolder(ToFsPath(m_folder)) && synced;
  return synced;
}

bool CFolderPostingStore::ReadData(const CPostingEntry& entry, int32_t from, uint8_t* out) {
  const int32_t count = entry.size - from;
  if (from < 0 || count < 0) return false;
  // Must precede the arena branch: an empty list may have location -1, which would give an address
  // before the arena.
  if (count == 0) return true;
  if (IsArenaList(entry)) {
    std::memcpy(out, m_arena.data() + int64_t{entry.location} * kRunUnit + from, static_cast<size_t>(count));
    return true;
  }
  return ReadFromFile(entry.key, from, count, out);
}

bool CFolderPostingStore::ReadFromFile(int32_t key, int32_t from, int32_t count, uint8_t* out) {
  // A file still open in m_written is read through that handle; one opened just for this read is
  // closed on return.
  const auto open = m_written.find(key);
  std::unique_ptr<orvi::File> opened;
  orvi::File* file = open != m_written.end() ? open->second.get() : nullptr;
  if (!file) {
    opened = orvi::GetFileSystem().Open(FsPath(FolderPostingListName(key)), orvi::OpenMode::kRead, nullptr,
                                        orvi::OpenLinks::kRefuse);
    file = opened.get();
  }
  return file && file->ReadAt(from, out, static_cast<size_t>(count)) == count;
}

void CFolderPostingStore::Compact() {
  std::vector<uint8_t> arena;
  int64_t used = 0;
  for (const CPostingEntry& entry : m_entries) {
    if (IsArenaList(entry)) used += RoundToRun(entry.size);
  }
  arena.resize(static_cast<size_t>(std::max(used, FOLDER_ARENA_FRESH_BYTES)));
  int64_t at = 0;
  for (CPostingEntry& entry : m_entries) {
    if (!IsArenaList(entry)) continue;
    if (entry.size == 0) {
      entry.location = -1;
      entry.capacity = 0;
      continue;
    }
    // Copied before the location is overwritten, as the old one says where the bytes are. The rest
    // of the run stays zero from the resize, so the flushed padding does not depend on earlier
    // contents.
    std::memcpy(arena.data() + at, m_arena.data() + int64_t{entry.location} * kRunUnit,
                static_cast<size_t>(entry.size));
    entry.location = static_cast<int32_t>(at / kRunUnit);
    entry.capacity = static_cast<int32_t>(RoundToRun(entry.size));
    at += entry.capacity;
  }
  m_arena = std::move(arena);
  m_arenaUsed = used;
  m_waste = 0;
}

bool CFolderPostingStore::FlushStorage() {
  Compact();
  m_header.count = static_cast<int32_t>(m_entries.size());
  // List files are synced before the entries that give their sizes are written; otherwise a crash
  // could leave a committed size longer than its file.
  const bool synced = SyncListFiles() && !std::exchange(m_syncFailed, false);
  const std::vector<uint8_t> arena(m_arena.begin(), m_arena.begin() + m_arenaUsed);
  // The three files are replaced one after another, so a kill between two replacements would
  // mix two flushes. They are written beside the old ones first; the header goes last and
  // commits them, and CommitPendingFlush moves them into place (again after a kill).
  return synced && WriteWhole(FsPath(PendingName(kArenaName)), arena) &&
         WriteWhole(FsPath(PendingName(kSlotName)), EntryBytes()) &&
         WriteWhole(FsPath(PendingName(kRootName)), EncodePostingHeader(m_header)) && CommitPendingFlush();
}

bool CFolderPostingStore::CommitPendingFlush() {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  const bool committed = fs.Stat(FsPath(PendingName(kRootName))).exists;
  bool changed = false;
  // The header is renamed last: while root.dat.new exists, a repeated call still knows the flush
  // is committed, skips the names already moved and finishes the others.
  for (const char16_t* name : {kArenaName, kSlotName, kRootName}) {
    const std::string pending = FsPath(PendingName(name));
    if (!fs.Stat(pending).exists) continue;
    // Without the header the flush never committed: its files are dropped.
    const orvi::FsStatus moved = committed ? fs.Rename(pending, FsPath(name), true) : fs.Delete(pending);
    if (!moved) return false;
    changed = true;
  }
  // A folder of a read-only library may refuse the sync; with nothing changed, nothing is lost.
  const orvi::FsStatus synced = fs.SyncFolder(ToFsPath(m_folder));
  return synced.ok() || (!changed && StoreStatus::Io(synced).RefusesWriting());
}
