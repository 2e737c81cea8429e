// CFolderPostingStore: the postings store kept in a folder beside the segment's container (the
// container's path without its extension). "root.dat" holds the 40-byte header, "slot.dat" the
// entries, "phrase.dat" the arena: every list below 0x10000 bytes in a run of 16-byte units,
// whose first unit is the entry's location. A longer list has a file of its own, "<key>.dat"
// or, for a negative key, "M<|key|>.dat". Skip tables are ordinary entries under their term's
// key plus 0x1000000, kept like any list.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/file_system.h"
#include "storage/fulltext/posting_store.h"

// Lists of this many bytes or more leave the arena for a file of their own.
constexpr int32_t FOLDER_ARENA_LIST_LIMIT = 0x10000;
// The arena is compacted when more than this many of its bytes are no list's.
constexpr int64_t FOLDER_ARENA_COMPACT_WASTE = 0xA00000;
// The capacity of an arena that no "phrase.dat" gave.
constexpr int64_t FOLDER_ARENA_FRESH_BYTES = 0x100000;

// Makes the folder of the store at path (path without its extension, and the folders above
// it) and writes "root.dat" with {magic, 0, -1, -1, 0, 0, -1, 0, 0, 3}, replacing an old one.
// 1 on success; 0 for a path IsSafePostingStorePath refuses, or when the folder or the file
// cannot be made. Any thread.
int CreateFolderPostingStore(const CString& path);

// The name of the file that holds the key's list once it has left the arena: "12.dat" for
// 12, "M12.dat" for -12.
CString FolderPostingListName(int32_t key);

// See CPostingStore for the locking. Flush writes "phrase.dat", "slot.dat" and "root.dat" whole
// after syncing the list files written since the last flush: first as "<name>.new" beside the
// old ones, the header last as the commit point, then moved into place. List files are only
// ever written past the size their entry holds.
class CFolderPostingStore final : public CPostingStore {
 public:
  ~CFolderPostingStore() override;

  // The bytes of arena runs that no list uses any more; 0 after a flush or a compaction.
  int64_t GetWaste() EXCLUDES(m_mutex);

 protected:
  // Opens the folder of path (its store and itemId are not used). Checks, beyond the entries
  // themselves: a readable "root.dat", a "slot.dat" that holds every entry, each arena run
  // inside "phrase.dat" and held by one list only, and for each long list a file that opens
  // read-write and holds the list's size.
  bool OpenStorage(CItemStore* store, int itemId, const CString& path) REQUIRES(m_mutex) override;
  bool AppendData(CPostingEntry* entry, const uint8_t* bytes, int32_t n) REQUIRES(m_mutex) override;
  // A long list cut below the arena's limit comes back into the arena; its file stays as the
  // flushed state left it.
  bool CutData(CPostingEntry* entry, int32_t size) REQUIRES(m_mutex) override;
  bool ReadData(const CPostingEntry& entry, int32_t from, uint8_t* out) REQUIRES(m_mutex) override;
  bool FlushStorage() REQUIRES(m_mutex) override;
  void CloseStorage() REQUIRES(m_mutex) override;

 private:
  bool CheckLocations() REQUIRES(m_mutex);
  // Finishes the flush that a kill interrupted, or drops it: when "root.dat.new" exists, the
  // pending "phrase.dat.new" and "slot.dat.new" that were written before it replace their
  // files and then it replaces "root.dat"; otherwise the pending files are deleted. True when
  // the folder holds one flush's three files and is synced (or, with nothing to finish, refuses
  // the sync as a read-only folder does).
  bool CommitPendingFlush() REQUIRES(m_mutex);
  bool AppendToArena(CPostingEntry* entry, const uint8_t* bytes, int32_t n) REQUIRES(m_mutex);
  bool AppendToFile(CPostingEntry* entry, const uint8_t* bytes, int32_t n) REQUIRES(m_mutex);
  // Reads count bytes from offset from of the key's list file. True when all were read.
  bool ReadFromFile(int32_t key, int32_t from, int32_t count, uint8_t* out) REQUIRES(m_mutex);
  // Takes a run of bytes (a multiple of 16) at the arena's end, growing the arena when it does
  // not fit; its offset, or -1 when the arena cannot grow.
  int64_t TakeRun(int64_t bytes) REQUIRES(m_mutex);
  // Copies every list below 0x10000 bytes, in entry order, into a new arena of exact runs.
  void Compact() REQUIRES(m_mutex);
  // Syncs and closes the list files written since the last flush, and syncs the folder when
  // one was created. True when all synced.
  bool SyncListFiles() REQUIRES(m_mutex);
  std::string FsPath(const CString& name) const REQUIRES(m_mutex);

  CString m_folder GUARDED_BY(m_mutex);
  // The arena; its size is the arena's capacity, of which the first m_arenaUsed bytes are runs.
  std::vector<uint8_t> m_arena GUARDED_BY(m_mutex);
  int64_t m_arenaUsed GUARDED_BY(m_mutex) = 0;
  int64_t m_waste GUARDED_BY(m_mutex) = 0;
  // The list files written since the last flush (a failed write included), open until it
  // syncs them.
  std::map<int32_t, std::unique_ptr<orvi::File>> m_written GUARDED_BY(m_mutex);
  // A list file was created since the last flush: the folder needs a sync.
  bool m_newNames GUARDED_BY(m_mutex) = false;
  // List files synced early failed to sync; the next flush reports it.
  bool m_syncFailed GUARDED_BY(m_mutex) = false;
};
