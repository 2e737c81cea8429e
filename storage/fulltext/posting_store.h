// CPostingStore: for every term of one full-text segment, the varint-encoded deltas of the
// positions where it occurs, with skip tables into long lists. The header, the entries, the
// in-memory hash, the skip tables and the cursors are the same for every back end; where the
// bytes of a list live (page units and items of the segment's container, a folder, one file)
// is the back end's.
//
// Header (40 bytes, little-endian): {u32 magic 0xFEFF4446; i32 entry count; i32 page-stream
// item; i32 entries offset in 16-byte units; i32 entries bytes; i32 entries capacity; i32 free
// list offset in 16-byte units; i32 free-list bytes; i32 free-list capacity; i32 end of used
// space in 16-byte units}. Entry (20 bytes): {i32 key; i32 value (last position written);
// i32 location; i32 size; i32 capacity}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "platform/mutex.h"
#include "storage/containers/item_store.h"
#include "storage/fulltext/term_source.h"

class CTermCursor;
struct CPostingListView;

constexpr uint32_t POSTING_STORE_MAGIC = 0xFEFF4446;
constexpr int POSTING_HEADER_BYTES = 40;
constexpr int POSTING_ENTRY_BYTES = 20;

// The skip table of a term is the data of the entry whose key is the term's plus this.
constexpr int32_t SKIP_TABLE_KEY_OFFSET = 0x1000000;
// Terms whose key is this or more have no skip table.
constexpr int32_t SKIP_TABLE_KEY_LIMIT = 0x800000;
// Lists longer than this get a skip table.
constexpr int32_t SKIP_TABLE_MIN_LIST_BYTES = 0x1FFFF;
// A skip pair falls due every this many bytes of a list.
constexpr int32_t SKIP_PAIR_STRIDE = 256;

// One list: its key (a term id, a tag mark's negated string id, or a skip-table key), the last
// position written, where its bytes are (a page unit, an item id or a 16-byte unit; -1 for
// none), their count and the room the back end holds for them.
struct CPostingEntry {
  int32_t key = 0;
  int32_t value = 0;
  int32_t location = -1;
  int32_t size = 0;
  int32_t capacity = 0;

  bool operator==(const CPostingEntry&) const = default;
};

// A skip pair: decoding a list from its start, the position reached at a varint boundary and
// the byte offset of that boundary. Stored as 8 bytes {i32 position; i32 offset}.
struct CSkipPair {
  int32_t position = 0;
  int32_t offset = 0;

  bool operator==(const CSkipPair&) const = default;
};

// The header's fields after the magic.
struct CPostingStoreHeader {
  int32_t count = 0;
  int32_t pageItem = -1;
  int32_t entriesUnit = -1;
  int32_t entriesBytes = 0;
  int32_t entriesCapacity = 0;
  int32_t freeListUnit = -1;
  int32_t freeListBytes = 0;
  int32_t freeListCapacity = 0;
  int32_t endUnit = 0;

  bool operator==(const CPostingStoreHeader&) const = default;
};

// The 40 header bytes of the fields.
std::vector<uint8_t> EncodePostingHeader(const CPostingStoreHeader& header);
// Reads a header from the first 40 of length bytes. True when length is at least 40, the
// magic is right and the count is not negative; false with *header untouched otherwise.
bool DecodePostingHeader(const uint8_t* bytes, size_t length, CPostingStoreHeader* header);

// Every member takes the store's lock for its whole call, so any thread may call any member;
// in practice the owning index keeps one writer at a time and makes cursors for its readers.
// Cursors read the store through it: the store must outlive them.
class CPostingStore {
 public:
  static constexpr int kHashBuckets = 9991;

  CPostingStore();
  virtual ~CPostingStore();
  CPostingStore(const CPostingStore&) = delete;
  CPostingStore& operator=(const CPostingStore&) = delete;

  // Opens the store: in the item store's item (container back end) or at path (folder and
  // file back ends), with source as the term source whose end position cursors stop at (not
  // owned; it must outlive the store). Every count, location and size read is checked. 1 on
  // success; 0 when source is null, the stored data is missing, unreadable or inconsistent,
  // the store then empty and unusable until a later Open succeeds.
  int Open(CItemStore* store, CTermSource* source, int itemId, const CString& path) EXCLUDES(m_mutex);

  // Appends n encoded bytes to the key's list, making its entry when there is none, and sets
  // the entry's value. 1 on success (n of 0 only sets the value); 0 when not open, for a
  // negative n, a size that would pass 2^31 - 1, or a failed write, the list and value then
  // unchanged (a new entry stays, empty). A back end may queue a short append: a failure to
  // write it then fails the next read or Flush, and the next Flush tries it again.
  int Add(int32_t key, int32_t value, const uint8_t* bytes, int32_t n) EXCLUDES(m_mutex);

  // Builds or extends the skip table of every list over 0x1FFFF bytes whose key is below
  // 0x800000, decoding only what was added since the last build, then writes the header, the
  // entries and the back end's pending data. 1 on success; 0 when not open or when a read or
  // write failed.
  int Flush() EXCLUDES(m_mutex);

  // Cuts the key's list back to its first size bytes, with value as its last position, and
  // its skip table back to the pairs inside them; later appends write at size, and the next
  // Flush stores the cut. 1 on success (nothing changes for the list's own size and value);
  // 0 when not open, for a key with no entry, a size outside 0 to the list's size, or when the
  // back end cannot move the list to where a list of that size lives (then left as it was).
  int CutList(int32_t key, int32_t size, int32_t value) EXCLUDES(m_mutex);

  // The skip-table half of Flush: builds what is due and writes the tables' bytes, but not the
  // entries. 1 on success (also when nothing is due); 0 when not open or a read or write failed.
  int BuildSkipTables() EXCLUDES(m_mutex);

  // The entry's list bytes into *data. True on success; false, *data empty, for an index
  // outside 0 to count - 1, an entry with no bytes, or a failed read.
  bool GetEntryData(int index, std::vector<uint8_t>* data) EXCLUDES(m_mutex);

  // The entry's list decoded into its positions, shared with the store, which keeps the view
  // until the list changes, the store reopens or its views (bitmaps and samples included) pass
  // the larger of 64 MiB and half the bytes of its lists (then all others are dropped: a view
  // larger than that on its own is kept alone).
  // Null for an index outside 0 to count - 1 or a failed read; an entry with no bytes gives an
  // empty view. A view stays valid, as the list was, while a holder keeps it.
  std::shared_ptr<const CPostingListView> GetListView(int index) EXCLUDES(m_mutex);
  // The first failed read of a list since the open: the back end's failure (StorageStatus), or
  // kDamaged when the entry's bytes lie outside what the back end holds; success when none failed.
  StoreStatus PostingReadStatus() EXCLUDES(m_mutex);
  // The first failure of the back end's files or store (StorageStatus), for a caller whose Add
  // or Flush failed; success when the back end keeps none.
  StoreStatus BackEndStatus() EXCLUDES(m_mutex);

  // The key's skip table; empty when the key is 0x800000 or more, has no table, or its stored
  // table is not whole pairs with ascending offsets and positions inside the key's list.
  std::vector<CSkipPair> GetSkipTable(int32_t key) EXCLUDES(m_mutex);

  // The key's entry index; -1 when it has none.
  int IndexOf(int32_t key) EXCLUDES(m_mutex);
  // The entry's size in bytes; 0 for an index outside 0 to count - 1.
  int32_t GetEntrySize(int index) EXCLUDES(m_mutex);
  // The value of the key's entry; 0 when it has none.
  int32_t GetEntryValue(int32_t key) EXCLUDES(m_mutex);
  // The size of the key's list in bytes; 0 when it has none.
  int32_t GetTermSize(int32_t key) EXCLUDES(m_mutex);
  // The number of entries, skip tables included.
  int GetEntryCount() EXCLUDES(m_mutex);
  // A copy of the entry; {} for an index outside 0 to count - 1.
  CPostingEntry GetEntry(int index) EXCLUDES(m_mutex);
  // The container item that the segment's header names for the store: the container back
  // end's header item, which every Flush moves to a new item; for the other back ends the item
  // Open was given. -1 when not open.
  int GetItemId() EXCLUDES(m_mutex);

  // A new cursor over the key's positions, owned by the caller, stopping at the term source's
  // end position; a key with no entry, or a store not open, gives a cursor exhausted at once.
  std::unique_ptr<CTermCursor> NewCursor(int32_t key) EXCLUDES(m_mutex);

 protected:
  // Reads the back end's header and entries (through LoadEntries) and checks every location
  // against what the back end holds. True on success; false leaves the back end closed.
  virtual bool OpenStorage(CItemStore* store, int itemId, const CString& path) REQUIRES(m_mutex) = 0;
  // Writes n > 0 bytes after the entry's size bytes, moving the list when it outgrows its
  // place and updating the entry's location and capacity (the caller raises the size). True
  // on success; false leaves the entry and its bytes as they were.
  virtual bool AppendData(CPostingEntry* entry, const uint8_t* bytes, int32_t n) REQUIRES(m_mutex) = 0;
  // Cuts the entry's bytes back to size, below its size, moving the list where a list of that
  // size lives and updating the entry's location and capacity (the caller sets the size). True
  // on success; false leaves the entry and its bytes as they were.
  virtual bool CutData(CPostingEntry* entry, int32_t size) REQUIRES(m_mutex) = 0;
  // Reads the entry's bytes from offset from to its size into out (room for size - from).
  // True when all were read.
  virtual bool ReadData(const CPostingEntry& entry, int32_t from, uint8_t* out) REQUIRES(m_mutex) = 0;
  // Writes the header, the entries and the back end's pending data. True on success.
  virtual bool FlushStorage() REQUIRES(m_mutex) = 0;
  // Forgets the back end's open state.
  virtual void CloseStorage() REQUIRES(m_mutex) = 0;
  // The first failure of the back end's files or store; success when it keeps none.
  virtual StoreStatus StorageStatus() REQUIRES(m_mutex) { return {}; }

  // Takes count entries from count × 20 bytes and rebuilds the hash. False, with no entries,
  // for a negative size or capacity or a key met twice.
  bool LoadEntries(const uint8_t* bytes, int32_t count) REQUIRES(m_mutex);
  // The entries as stored, count × 20 bytes.
  std::vector<uint8_t> EntryBytes() const REQUIRES(m_mutex);

  CMutex m_mutex;
  // See GetItemId; a back end that moves its header item updates it.
  int m_itemId GUARDED_BY(m_mutex) = -1;
  CPostingStoreHeader m_header GUARDED_BY(m_mutex);
  std::vector<CPostingEntry> m_entries GUARDED_BY(m_mutex);

 private:
  int IndexOfLocked(int32_t key) const REQUIRES(m_mutex);
  // Puts the last entry, index, at the head of its key's bucket.
  void LinkEntryLocked(int32_t index) REQUIRES(m_mutex);
  int FindOrAddEntryLocked(int32_t key) REQUIRES(m_mutex);
  bool AppendLocked(int index, const uint8_t* bytes, int32_t n) REQUIRES(m_mutex);
  bool CutLocked(int index, int32_t size, int32_t value) REQUIRES(m_mutex);
  bool ReadAllLocked(const CPostingEntry& entry, std::vector<uint8_t>* data) REQUIRES(m_mutex);
  // Extends the skip table of the list at index when pairs are due. True unless a read or
  // write failed.
  bool ExtendSkipTableLocked(int index) REQUIRES(m_mutex);
  bool BuildSkipTablesLocked() REQUIRES(m_mutex);
  void ClearLocked() REQUIRES(m_mutex);
  // Forgets the entries, their key buckets and their byte count.
  void ClearEntriesLocked() REQUIRES(m_mutex);
  // The bytes of views the store keeps at most (see GetListView).
  size_t ViewCapLocked() const REQUIRES(m_mutex);
  // Drops the views of every list: one of them changes.
  void DropViewsLocked() REQUIRES(m_mutex);

  bool m_open GUARDED_BY(m_mutex) = false;
  StoreStatus m_readStatus GUARDED_BY(m_mutex);  // see PostingReadStatus
  CTermSource* m_termSource GUARDED_BY(m_mutex) = nullptr;
  // The entries' key buckets (bucket = |key| mod kHashBuckets) as chains through the entry
  // indexes, so that a new key costs no list of its own: the first entry of each bucket, and for
  // each entry the next one of its bucket; -1 ends a chain.
  std::vector<int32_t> m_bucketHeads GUARDED_BY(m_mutex);
  std::vector<int32_t> m_nextInBucket GUARDED_BY(m_mutex);
  // The sizes of the entries summed, for the views' cap.
  int64_t m_listBytes GUARDED_BY(m_mutex) = 0;
  // GetListView's views by entry index, null where none is kept, and their bytes.
  std::vector<std::shared_ptr<const CPostingListView>> m_views GUARDED_BY(m_mutex);
  size_t m_viewBytes GUARDED_BY(m_mutex) = 0;
  // Grows whenever the views are dropped, so that a view decoded outside the lock is kept only
  // when no list changed meanwhile.
  uint64_t m_viewGeneration GUARDED_BY(m_mutex) = 0;
};
