// CFilePostingStore: the postings store in one data file beside the segment's container,
// managed in 16-byte units. Units 0 to 2 hold the 40-byte header; every list (skip tables
// included) has an extent of its own, its entry's location and capacity; the entries and the
// free list {unit, bytes} each have an extent that the header names.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "storage/containers/stream.h"
#include "storage/fulltext/free_extent_list.h"
#include "storage/fulltext/posting_store.h"

// Writes a new data file at path (a segmented file) holding the header {magic, 0, -1, -1, 0,
// 0, -1, 0, 0, 3}, synced. 1 on success; 0 for a path IsSafePostingStorePath refuses or when
// the file cannot be created or written. Any thread.
int CreateFilePostingStore(const CString& path);

// See CPostingStore for the locking.
//
// Crash safety: the header is the commit point. Flush writes the entries and the free list to
// new extents, syncs, then writes the header and syncs again. Until that header write, no
// extent the header on disk names (lists, entries, free list) is handed out again: extents
// freed since are held back and become free only once a header that no longer names them is
// written. A crash at any point therefore leaves the last flushed state readable.
//
// Appends shorter than a page are queued while each starts less than a page past the end of the
// one before, beyond every byte the file was given: the queue goes out in one write, the room
// between them as the zeros the file would read there anyway, before anything else is read or
// written. A queue that cannot be written stays queued for the next try; until then the store
// does not flush.
class CFilePostingStore final : public CPostingStore {
 public:
  ~CFilePostingStore() override;

  // The extents that may be handed out now, smallest first.
  std::vector<CExtent> GetFreeExtents() EXCLUDES(m_mutex);
  // The extents freed since the last header write, and those of the entries and free list it
  // names: free once the next header is written.
  std::vector<CExtent> GetHeldExtents() EXCLUDES(m_mutex);

 protected:
  // Opens the data file at path read-write (its store and itemId are not used), or for reading
  // when the file layer refuses writing (a read-only library: every change then fails). Checks,
  // beyond the entries themselves: the header, the entries' and free list's extents, and that
  // every list's extent, every free extent and those two lie after the header, below the end
  // unit, apart from each other, and hold their bytes inside the file.
  bool OpenStorage(CItemStore* store, int itemId, const CString& path) REQUIRES(m_mutex) override;
  bool AppendData(CPostingEntry* entry, const uint8_t* bytes, int32_t n) REQUIRES(m_mutex) override;
  // The list keeps its extent.
  bool CutData(CPostingEntry* /*entry*/, int32_t /*size*/) REQUIRES(m_mutex) override { return true; }
  bool ReadData(const CPostingEntry& entry, int32_t from, uint8_t* out) REQUIRES(m_mutex) override;
  bool FlushStorage() REQUIRES(m_mutex) override;
  void CloseStorage() REQUIRES(m_mutex) override;
  StoreStatus StorageStatus() REQUIRES(m_mutex) override { return m_file ? m_file->status() : StoreStatus(); }

 private:
  bool LoadFreeList(int64_t fileSize) REQUIRES(m_mutex);
  bool CheckExtents(int64_t fileSize) REQUIRES(m_mutex);
  // Copies size bytes from one extent to another in pieces of 64 KB. True when all were copied.
  bool CopyBytes(const CExtent& from, const CExtent& to, int32_t size) REQUIRES(m_mutex);
  // Writes the bytes to a new extent; the extent, or {-1, 0} when it cannot be taken or written
  // (it is then free again).
  CExtent WriteNewExtent(const std::vector<uint8_t>& bytes, int64_t room) REQUIRES(m_mutex);
  // Frees every held extent; after a header write.
  void ReleaseHeld() REQUIRES(m_mutex);
  // A stream that saw a failed write refuses to flush until it is opened again: opens it again
  // when one failed. True when the stream is usable.
  bool ReopenAfterFailure() REQUIRES(m_mutex);
  // Writes a list's n bytes at offset, or queues them (see above). True when written or queued.
  bool WriteListBytes(int64_t offset, const uint8_t* bytes, int32_t n) REQUIRES(m_mutex);
  // Writes the queue; true when it was written or empty.
  bool WriteQueue() REQUIRES(m_mutex);
  // One write to the file; a failed one makes the stream open again at the next flush.
  bool WriteNow(int64_t offset, const uint8_t* bytes, int64_t n) REQUIRES(m_mutex);

  std::unique_ptr<CStream> m_file GUARDED_BY(m_mutex);
  CString m_path GUARDED_BY(m_mutex);
  // A write failed since the stream was opened.
  bool m_reopen GUARDED_BY(m_mutex) = false;
  CFreeExtentList m_free GUARDED_BY(m_mutex);
  std::vector<CExtent> m_held GUARDED_BY(m_mutex);
  // The queued bytes and the offset of the first; no write has reached m_writtenEnd or past it.
  std::vector<uint8_t> m_queue GUARDED_BY(m_mutex);
  int64_t m_queueAt GUARDED_BY(m_mutex) = 0;
  int64_t m_writtenEnd GUARDED_BY(m_mutex) = 0;
};
