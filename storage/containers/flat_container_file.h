// CFlatContainerFile: the item store of kind 0. Numbered, optionally named items in one paged
// file read through a page cache (CPagedFile over CCachedStream over CStdioFileStream), with no
// extent map: an item is one contiguous region, or a chain of runs of whole big blocks listed in
// a run table (docs/formats/flat_container.md).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/cstring.h"
#include "platform/thread_annotations.h"
#include "storage/containers/item_name_table.h"
#include "storage/containers/item_store.h"
#include "storage/containers/paged_file.h"
#include "storage/containers/store_item_stream.h"
#include "storage/containers/store_link.h"
#include "storage/containers/store_state.h"

// Item layouts.
constexpr int FLAT_LAYOUT_CONTIGUOUS = 1;
constexpr int FLAT_LAYOUT_CHAIN = 2;
constexpr int FLAT_LAYOUT_CONTIGUOUS_THEN_CHAIN = 3;

constexpr int FLAT_ENTRY_SIZE = 40;
constexpr int FLAT_RUN_RECORD_SIZE = 16;
// The run count of an entry is a 16-bit field.
constexpr int FLAT_MAX_RUNS = 0xFFFF;

// One run of a chained item: file offset, length in big blocks and the item position it starts at.
struct CFlatRun {
  int64_t offset = 0;
  int64_t blocks = 0;
  int64_t first = 0;
};

// A directory entry in memory.
struct CFlatEntry {
  int32_t id = -1;  // -1 for a deleted entry
  int64_t size = 0;
  int64_t allocated = 0;
  int64_t offset = 0;  // the region (layouts 1 and 3) or the run table (layout 2); 0 while none
  int layout = FLAT_LAYOUT_CONTIGUOUS;
  std::vector<CFlatRun> runs;  // layout 2
};

class CFlatContainerFile;
// The stream over one item of a flat container file.
using CFlatContainerStream = CStoreItemStream<CFlatContainerFile>;

// Every member takes the store's re-entrant lock; any thread may call them.
//
// Safety: the open checks every field of the header, directory, run tables and name table
// against the file (regions inside it and in use, none overlapping, sizes within their
// allocations, names terminated) and refuses a file that fails. A flush, the only commit
// point, writes the name table and directory to new regions and the header last
// (docs/formats/flat_container.md); regions an item leaves when it moves or is deleted are
// given back only after it. So a process killed between any two writes, or in the middle of
// one, leaves a file that opens with what the last completed flush wrote, items written in
// place since holding any mix of their flushed and later bytes. Once a write to the file has
// failed, the store writes nothing more and Flush and Close report 0: reopened, the file holds
// what its last successful flush wrote.
//
// States (store_state.h):
//   kClosed   -> Open succeeds          -> kReadOnly (OPEN_READ) or kWritable
//   kClosed   -> Open fails             -> kClosed
//   kWritable -> a write or Flush fails (Fail), or SetFailed -> kFailed
//   any open  -> Close, Open, destructor -> kClosed (Close flushes kWritable first)
// Changes need kWritable and a paged file that has not failed on its own (CanChange); Flush
// is 1 in kReadOnly, 0 in kFailed and kClosed.
class CFlatContainerFile : public CItemStore {
 public:
  CFlatContainerFile();
  // Closes the store; streams still held report closed from then on.
  ~CFlatContainerFile() override;

  // A new stream over a live item, owned by the caller; null when closed or no live entry
  // holds the id.
  std::unique_ptr<CStream> OpenItem(int id) override;
  // A new item, contiguous (layout 1) or growing as a chain once past one big block (layout
  // 3). Its id; -1 when closed, read-only or the ids are used up.
  int AddItem(int contiguous) override;
  // AddItem with a name: -1 also when a name that matches it (ASCII case folded) exists, when
  // the name is empty, longer than MAX_ITEM_NAME_LENGTH or holds a zero unit, the name table
  // cannot be written or already holds MAX_NAME_RECORDS names (nothing is added then).
  int AddNamedItem(const CString& name, int contiguous) override;
  // Marks the entry deleted and drops its name; its regions are given back after the next
  // flush (at once when no flush named them). 1; 0 when closed, read-only, no live entry holds
  // the id, or the id is the name table's.
  int DeleteItem(int id) override;
  int IndexOfId(int id) override;
  CString NameOfId(int id) override;
  std::vector<CString> ListNames() override;
  // Flush, then closes the paged file. 1; 0 when a write failed (closed all the same). 1 when
  // already closed.
  int Close() override;
  int IdOfName(const CString& name) override;
  int IdAt(int index) override;
  int Count() override;
  int IsOpen() override;
  // Opens the store file at path with OPEN_READ, OPEN_READWRITE or OPEN_READ | OPEN_WRITE,
  // with or without OPEN_COMMIT (OPEN_CREATE is refused: CreateItemStoreFile makes stores). 1
  // on success; 0, the store closed, when the file does not open or fails a check
  // (status() says what was wrong). An open store is closed first. Read-only, nothing is
  // ever written.
  int Open(const CString& path, int flags) override;
  // Commits: writes the name table and the directory (when changed) to new regions, then
  // flushes the paged file, which writes the bitmaps and the cached pages and last the header.
  // 1 on success and when read-only; 0 when closed or a write failed.
  int Flush() override;

  // Makes a new flat container file at path: the paged file, the container header and the
  // name table (id 2), made under a temporary name beside path and renamed over the file there
  // (CPagedFile::Create), so that a kill leaves the old file or the whole new one. finish, when
  // given, then gets the temporary's path to add the owner's first items before the rename;
  // false from it fails the create. 1 on success; 0 on failure, path as it was. Any thread.
  static int Create(const CString& path, const std::function<bool(const CString& temporary)>& finish = nullptr);

  // Verifies the open store: every region lies inside the file, is in use in its bitmaps and
  // overlaps no other; sizes fit their allocations; runs add up. True when sound; otherwise
  // false with what is wrong in *problem (when given). Any thread.
  bool Check(CString* problem = nullptr);
  // Check, with the problem as UTF-8 (the name its first callers know).
  bool CheckIntegrity(std::string* problem = nullptr);

  // What made the last Open fail, or the first failure since a successful one (as
  // CContainerFile::status). Kept through Close.
  StoreStatus status() override;
  // As CItemStore::SetFailed: kWritable (or kFailed) to kFailed, keeping cause when no failure
  // was kept before; nothing else changes in the other states.
  void SetFailed(const StoreStatus& cause) override;

  // The run of a chained item that holds position p of the stream's item: its first item
  // position, file offset and length in blocks; first -1 when none holds it or the item has
  // gone. Any thread.
  CFlatRun LocateRun(CFlatContainerStream* stream, int64_t p);

  // The item operations of the streams (store_item_stream.h), under the store's lock.
  // The directory index of the stream's item, found again when entries moved; -1 when gone.
  int IndexOfStream(CFlatContainerStream* stream);
  // Up to n bytes of the item at position: the count delivered, cut at the item's end; 0 when
  // the item has gone.
  int ReadItem(CFlatContainerStream* stream, int64_t position, void* buffer, int n);
  // Writes n bytes at position, growing the item first (a gap reads as zeros): the count
  // written; 0 when the item has gone, is the name table, or the store cannot change.
  int WriteItem(CFlatContainerStream* stream, int64_t position, const void* data, int n);
  // Sets the item's size exactly (growth reads as zeros; a smaller size keeps the
  // allocation). 1, or 0 when the item has gone or is the name table, the store cannot change
  // or space cannot be had.
  int SetItemSize(CFlatContainerStream* stream, int64_t size);
  // The item's size; 0 when it has gone.
  int64_t GetItemSize(CFlatContainerStream* stream);

  // Inspection for tests: a copy of the entry of the id; false when no live entry holds it.
  bool GetEntry(int id, CFlatEntry* entry);

 private:
  struct Header {
    int32_t lastId = 1;
    int32_t nameTableId = -1;
    int32_t count = 0;
    int64_t directoryOffset = 0;
    int64_t directorySize = 0;
  };

  // The item operations on the live entry at index.
  int ReadEntry(int index, int64_t p, void* buffer, int n) REQUIRES(m_link->GetLock());
  int WriteEntry(int index, int64_t p, const void* data, int n) REQUIRES(m_link->GetLock());
  // Sets the size, writing zeros over new bytes up to zeroEnd (the rest is about to be written).
  int ResizeEntry(int index, int64_t size, int64_t zeroEnd) REQUIRES(m_link->GetLock());
  // Copies n bytes inside the file; false when a read or write came up short.
  bool MoveData(int64_t from, int64_t to, int64_t n) REQUIRES(m_link->GetLock());
  // Writes zeros over item bytes [from, to) that lie where the file was before it grew to
  // hold them (older bytes may be there); false when a write failed.
  bool ZeroItemBytes(const CFlatEntry& entry, int64_t from, int64_t to, int64_t oldLength) REQUIRES(m_link->GetLock());
  // Calls piece(file offset, length) for the pieces of item bytes [p, p + n)
  // in order while it returns true; false when a piece is missing or piece said stop.
  template <class Piece>
  bool ForEachPiece(const CFlatEntry& entry, int64_t p, int64_t n, Piece piece) REQUIRES(m_link->GetLock());

  // Writes the container header and the name table (id 2) into the new paged file at path.
  static bool CompleteNewFile(const CString& path);
  int AddItemLocked(int contiguous) REQUIRES(m_link->GetLock());
  int IndexOfIdLocked(int id) const REQUIRES(m_link->GetLock());
  // True when index is a directory index holding a live entry (for assertions).
  bool IsLiveIndex(int index) const REQUIRES(m_link->GetLock());
  // Allocate, remembering the region as one no flushed directory refers to.
  int64_t AllocateRegion(int64_t size) REQUIRES(m_link->GetLock());
  // A region that nothing in memory refers to any more: given back at once when no flushed
  // directory refers to it either, otherwise after the next flush, which stops referring to it.
  void RetireRegion(int64_t offset, int64_t size) REQUIRES(m_link->GetLock());
  void RetireEntryRegions(const CFlatEntry& entry) REQUIRES(m_link->GetLock());
  // Writes bytes to a new region of their rounded size (at least 4096); false on failure.
  bool WriteNewRegion(const std::vector<uint8_t>& bytes, int64_t* offset, int64_t* size) REQUIRES(m_link->GetLock());
  bool LoadDirectory(std::string* problem) REQUIRES(m_link->GetLock());
  bool CheckLocked(std::string* problem) REQUIRES(m_link->GetLock());
  // Flushes and closes the paged file, then drops the open; 1, or 0 when a write failed.
  int CloseLocked() REQUIRES(m_link->GetLock());
  // Drops the open without writing anything.
  void ResetLocked() REQUIRES(m_link->GetLock());
  int FlushLocked() REQUIRES(m_link->GetLock());
  // Writes what changed and flushes the paged file; false when a write failed.
  bool WriteCommit() REQUIRES(m_link->GetLock());
  bool CanChange() const REQUIRES(m_link->GetLock());
  // Remembers a failed write (kWritable or kFailed to kFailed): the store and its paged file
  // change nothing more.
  void Fail() REQUIRES(m_link->GetLock());

  std::shared_ptr<CStoreLink<CFlatContainerFile>> m_link;
  std::unique_ptr<CPagedFile> m_paged GUARDED_BY(m_link->GetLock());  // null while closed
  StoreState m_state GUARDED_BY(m_link->GetLock()) = StoreState::kClosed;
  Header m_header GUARDED_BY(m_link->GetLock());
  std::vector<CFlatEntry> m_entries GUARDED_BY(m_link->GetLock());
  std::unordered_map<int32_t, int> m_indexOfId GUARDED_BY(m_link->GetLock());  // live entries
  // The name table, in its order; written at flush.
  CItemNameList m_names GUARDED_BY(m_link->GetLock());
  bool m_directoryChanged GUARDED_BY(m_link->GetLock()) = false;
  bool m_namesChanged GUARDED_BY(m_link->GetLock()) = false;
  std::unordered_set<int64_t> m_fresh GUARDED_BY(m_link->GetLock());  // regions allocated since the last flush
  StoreStatus m_status GUARDED_BY(m_link->GetLock());
};
