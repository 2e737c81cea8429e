// CContainerFile: the item store of kinds 2, 3 and 4, one paged file holding numbered,
// optionally named items (docs/formats/container_file.md). The kinds differ only in the
// stream under the paged file: 2 a segmented file, 3 a page cache over a segmented file, 4 one
// plain file. Contiguous items occupy one region that moves as a whole when they outgrow it;
// the others grow by extents (CExtentMap). A directory of 32-byte entries locates the items
// and a name table, itself an item, holds their names.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/thread_annotations.h"
#include "storage/containers/extent_map.h"
#include "storage/containers/item_name_table.h"
#include "storage/containers/item_store.h"
#include "storage/containers/paged_file.h"
#include "storage/containers/store_item_stream.h"
#include "storage/containers/store_link.h"
#include "storage/containers/store_state.h"

constexpr uint32_t CONTAINER_MAGIC = 0xFEFF2222;
constexpr uint32_t NAME_TABLE_MAGIC = 0xFEFF3333;
constexpr int CONTAINER_HEADER_OFFSET = 40;
constexpr int CONTAINER_HEADER_SIZE = 40;
constexpr int DIRECTORY_ENTRY_SIZE = 32;
constexpr int NAME_TABLE_HEAD_SIZE = 8;
constexpr int NAME_RECORD_UNITS = 120;
constexpr int NAME_RECORD_SIZE = 2 * NAME_RECORD_UNITS + 4;

class CContainerFile;
// The stream over one item of a container file.
using CContainerStream = CStoreItemStream<CContainerFile>;

// Every operation takes the store's lock (held in its CStoreLink, re-entrant), so any thread
// may call it; item streams call back under the same lock. Lock order: this store's, then the
// paged file's, then the cached stream's and page cache's.
//
// Writing and kills: item bytes go straight to the file, in place; the name table, the extent
// map and the directory reach it at Flush, the only commit point, as new copies in regions the
// file's header does not describe; then the bitmaps, a flush of the stream, and last the
// header page in one write (docs/formats/container_file.md). Regions an item or table leaves,
// and those of deleted items, are given back only after the flush that stops naming them. So a
// process killed between any two writes, or in the middle of one, leaves a file that opens,
// passes Check and holds what the last completed flush described, except that an item written
// in place since may read as a mix of its flushed and its later bytes (there is no journal); it
// may leak the regions allocated since that flush. Once a write, growth or flush fails, the
// store refuses further changes and writes nothing more; Flush and Close then return 0. A
// store opened read-only (OPEN_READ) writes nothing at all.
//
// States (store_state.h):
//   kClosed   -> Open succeeds          -> kReadOnly (OPEN_READ) or kWritable
//   kClosed   -> Open fails             -> kClosed
//   kWritable -> a write, growth or Flush fails (Fail), or SetFailed -> kFailed
//   any open  -> Close, Open, destructor -> kClosed (Close flushes kWritable first)
// Changes need kWritable and a paged file that has not failed on its own (CanChange); Flush
// is 1 in kReadOnly, 0 in kFailed and kClosed.
class CContainerFile : public CItemStore, private CExtentMapHost {
 public:
  // A closed store of kind 2, 3 or 4.
  explicit CContainerFile(int kind);
  // Closes the store; streams it handed out report closed from then on.
  ~CContainerFile() override;

  // Makes a new, empty container file at path, replacing the file there and exactly its volumes
  // "%s.s01", "%s.s02", ... (never other files that share the prefix). The new file holds the
  // name table (id 2) and the extent map (id 3), and is made under a temporary name beside path
  // before the old file and volumes are deleted and it is renamed into place
  // (CPagedFile::Create): a kill at any moment leaves the old store, no file or the whole new
  // one. finish, when given, then gets the temporary's path to add the owner's first items
  // before the rename; false from it fails the create. 1 on success; 0 on failure, with no new
  // file at path. Kinds 2 to 4 open the same file. Any thread. Outside the lock analysis: the
  // stores it works on are its own locals, which no other thread can reach.
  static int Create(const CString& path,
                    const std::function<bool(const CString& temporary)>& finish = nullptr) NO_THREAD_SAFETY_ANALYSIS;

  std::unique_ptr<CStream> OpenItem(int id) override;
  // The new id (4 for the first item of a new file); -1 when the store is closed, read-only or
  // failed, or no id is left.
  int AddItem(int contiguous) override;
  // The id of the item with this name, ignoring ASCII case, when there is one; else a new
  // item's id. -1 when the store is closed or cannot change, or the name has 120 units or
  // more or holds a zero unit.
  int AddNamedItem(const CString& name, int contiguous) override;
  // Marks the item deleted and removes its name; its region or extents are given back after
  // the next flush. 1; 0 when the store is closed or cannot change, no live entry holds the id,
  // or the id is the name table's or the extent map's.
  int DeleteItem(int id) override;
  int IndexOfId(int id) override;
  CString NameOfId(int id) override;
  std::vector<CString> ListNames() override;
  // Flushes (when writable) and closes. 1 on success or when closed; 0 when the flush or the
  // close failed. Closed afterwards in every case.
  int Close() override;
  // Names are compared ignoring ASCII case only.
  int IdOfName(const CString& name) override;
  int IdAt(int index) override;
  int Count() override;
  int IsOpen() override;
  // Opens the file of path, checking it whole before use: every region lies inside the file,
  // is in use in the bitmaps and overlaps no other, counts fit their regions, every item's
  // size fits its allocation, every extent index is in range, names end within 120 units.
  // Names of ids the directory does not hold are dropped (and left out of the file at the next
  // flush of a writable store). An open store is closed first. 1 on success; 0 on any failure,
  // with everything closed and nothing written (status() says what was wrong).
  int Open(const CString& path, int flags) override;
  // Commits: when anything changed, writes new copies of the name table, the extent map and the
  // directory, both bitmaps and last the header, flushing the file (syncing it with OPEN_COMMIT)
  // before and after the header. 1 on success and for a read-only store; 0 when closed or a
  // write failed (the store is failed from then on).
  int Flush() override;
  int64_t TotalSize() override;
  // Flushes, then copies the whole store file (all volumes in order) to path in commit mode.
  // True on success; false when closed or on any failure, leaving no file at path.
  bool ExportToFile(const CString& path) override;

  // The item operations of the streams, under the store's lock.
  // Up to n bytes of the stream's item at position: the count actually delivered, which stops
  // at the item's end and at the first read that comes up short; 0 when the item has gone.
  int ReadItem(CContainerStream* stream, int64_t position, void* buffer, int n);
  // Writes n bytes at position, growing the item first (a gap before position reads as
  // zeros): the count written; 0 when the item has gone, is the name table or the extent map
  // (the store writes those itself), or the store cannot change.
  int WriteItem(CContainerStream* stream, int64_t position, const void* data, int n);
  // Sets the item's size exactly; growth reads as zeros, and a smaller size keeps the
  // allocation. 1, or 0 when the item has gone or is one of the store's own, the store cannot
  // change or space cannot be had.
  int SetItemSize(CContainerStream* stream, int64_t size);
  // The item's size; 0 when it has gone.
  int64_t GetItemSize(CContainerStream* stream);
  // Copies n bytes inside the paged file from one offset to another. 1, or 0 when a read or
  // write fails.
  int MoveData(int64_t from, int64_t to, int64_t n) REQUIRES(m_link->GetLock());
  // The directory index of the stream's item, found again when entries moved; -1 when gone.
  int IndexOfStream(CContainerStream* stream);

  // Verifies the open store beyond what Open checks: every live item reads whole, every name
  // belongs to a live item and names are unique, no two items share an extent record. True
  // when sound; otherwise false with *problem saying what and where.
  bool Check(CString* problem = nullptr);
  // What made the last Open fail, or the first failure since a successful one: the file layer's
  // (operation, path, errno) when it refused the file, a read, a write, a growth, a sync or the
  // close; kDamaged saying what failed validation; kRefused for open flags. Kept through Close.
  StoreStatus status() override;
  // As CItemStore::SetFailed: kWritable (or kFailed) to kFailed, keeping cause when no failure
  // was kept before; nothing else changes in the other states.
  void SetFailed(const StoreStatus& cause) override;

 private:
  // The two 32-bit fields side by side.
  struct Entry {
    int32_t id = 0;
    int32_t location = 0;  // 0: no region; < 0: contiguous at -location pages; > 0: extent record
    int64_t size = 0;
    int64_t allocated = 0;
    int64_t committed = 0;  // in memory only: the bytes of the present storage the file's header names
  };
  struct Header {
    int32_t lastId = 1;
    int32_t nameTableId = -1;
    int32_t extentMapId = 0;
    int64_t directoryOffset = 0;
    int32_t directorySize = 0;
  };

  // CExtentMapHost
  int64_t AllocateRegion(int64_t size) override REQUIRES(m_link->GetLock());
  void ReleaseRegion(int64_t offset, int64_t size) override REQUIRES(m_link->GetLock());
  int WriteRegion(int64_t offset, const void* data, int n) override REQUIRES(m_link->GetLock());
  std::unique_ptr<CStream> OpenItemStream(int id) override REQUIRES(m_link->GetLock());
  int64_t FileLength() override REQUIRES(m_link->GetLock());

  // Writes the container header and the two own items into the new paged file at path.
  // Outside the lock analysis, as Create.
  static bool CompleteNewFile(const CString& path) NO_THREAD_SAFETY_ANALYSIS;
  std::unique_ptr<CStream> MakeStream() const;
  bool LoadStore(CString* problem) REQUIRES(m_link->GetLock());
  // Reads and checks the count entries of the directory the header names.
  bool LoadDirectory(int32_t count, CString* problem) REQUIRES(m_link->GetLock());
  bool LoadNames(CString* problem) REQUIRES(m_link->GetLock());
  bool CheckRegions(CString* problem) REQUIRES(m_link->GetLock());
  void Teardown() REQUIRES(m_link->GetLock());
  bool CanChange() const REQUIRES(m_link->GetLock());
  // Remembers a failed write (kWritable or kFailed to kFailed): the store and its paged file
  // change nothing more.
  void Fail() REQUIRES(m_link->GetLock());
  int FindEntry(int id) const REQUIRES(m_link->GetLock());
  bool IsLiveEntry(int id, bool contiguous) const REQUIRES(m_link->GetLock());
  static bool IsContiguous(const Entry& entry) { return entry.location <= 0; }
  static int64_t RegionStart(const Entry& entry) {
    assert(IsContiguous(entry));
    return -int64_t{entry.location} * PAGED_PAGE_SIZE;
  }
  // Reads (data null: buffer) or writes (data, or zeros when both are null) n bytes of the
  // entry's allocation at position: the count moved, stopping at the first short transfer.
  int Transfer(const Entry& entry, int64_t position, void* buffer, const void* data, int n) REQUIRES(m_link->GetLock());
  bool WriteZeros(const Entry& entry, int64_t from, int64_t to) REQUIRES(m_link->GetLock());
  bool ResizeEntry(int index, int64_t size, int64_t zeroUpTo) REQUIRES(m_link->GetLock());
  // Called before bytes [from, to) of entry index are written. When the file's header names
  // any of them (from below the committed bytes), the item first moves to fresh storage of the
  // same allocation with its other bytes copied, so that a kill before the next flush finds
  // what the last one described. False when that fails (the store then fails).
  bool MoveBeforeOverwrite(int index, int64_t from, int64_t to) REQUIRES(m_link->GetLock());
  bool WriteMetadata() REQUIRES(m_link->GetLock());
  // Writes content as a new copy of the own item id in a fresh region.
  bool RewriteOwnItem(int id, const std::vector<uint8_t>& content) REQUIRES(m_link->GetLock());
  std::vector<uint8_t> EncodeNames() const REQUIRES(m_link->GetLock());
  std::vector<uint8_t> EncodeDirectory() const REQUIRES(m_link->GetLock());
  bool IsOwnItem(int id) const REQUIRES(m_link->GetLock()) {
    return id == m_header.nameTableId || id == m_header.extentMapId;
  }
  void EncodeHeader(uint8_t out[CONTAINER_HEADER_SIZE]) const REQUIRES(m_link->GetLock());

  std::shared_ptr<CStoreLink<CContainerFile>> m_link;
  std::unique_ptr<CPagedFile> m_paged GUARDED_BY(m_link->GetLock());
  CExtentMap m_extentMap GUARDED_BY(m_link->GetLock());
  Header m_header GUARDED_BY(m_link->GetLock());
  std::vector<Entry> m_entries GUARDED_BY(m_link->GetLock());
  CItemNameList m_names GUARDED_BY(m_link->GetLock());       // the name table, read at open, written at flush
  CItemNameIndex m_nameIndex GUARDED_BY(m_link->GetLock());  // over m_names
  int m_flags GUARDED_BY(m_link->GetLock()) = 0;
  StoreState m_state GUARDED_BY(m_link->GetLock()) = StoreState::kClosed;
  bool m_changed GUARDED_BY(m_link->GetLock()) = false;  // anything to write at the next flush
  bool m_dirChanged GUARDED_BY(m_link->GetLock()) = false;
  bool m_namesChanged GUARDED_BY(m_link->GetLock()) = false;
  StoreStatus m_status GUARDED_BY(m_link->GetLock());
};

// Opens the container file of the kind at path read-only and verifies it (Open's checks, then
// CContainerFile::Check). True when sound; otherwise false with *problem (when given) saying
// what and where. Writes nothing. Any thread.
bool CheckContainerFile(const CString& path, int kind, CString* problem);
