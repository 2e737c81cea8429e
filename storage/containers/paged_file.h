// CPagedFile: one stream seen as 4096-byte pages in big blocks of 0x20000 bytes (32 pages),
// handing out regions of it. Regions below 0x20000 bytes are runs of 1, 2, 4, 8 or 16 pages
// (CBuddyPageAllocator); larger ones are runs of whole big blocks (CExtentAllocator). A page
// bitmap and a big-block bitmap stored in the file record what is in use. The file grows by
// whole big blocks and never shrinks (docs/formats/paged_file.md).
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/bit_set.h"
#include "platform/critical_section.h"
#include "platform/thread_annotations.h"
#include "storage/containers/buddy_page_allocator.h"
#include "storage/containers/extent_allocator.h"
#include "storage/containers/store_state.h"
#include "storage/containers/stream.h"

constexpr uint32_t PAGED_FILE_MAGIC = 0xFEFF1111;
constexpr int64_t PAGED_PAGE_SIZE = 4096;
constexpr int64_t PAGED_BLOCK_SIZE = 0x20000;
constexpr int PAGED_PAGES_PER_BLOCK = 32;
constexpr int PAGED_HEADER_SIZE = 40;
// The most big blocks a paged file holds, so that page numbers fit an int (just under 8 TiB).
constexpr int64_t PAGED_MAX_BLOCKS = INT32_MAX / PAGED_PAGES_PER_BLOCK;
// The largest growth quantum an open accepts.
constexpr int32_t PAGED_MAX_QUANTUM = 1 << 30;

// The 40-byte header at offset 0.
struct CPagedFileHeader {
  int64_t pageMapOffset = 0;
  int64_t blockMapOffset = 0;
  int32_t pageMapSize = 0;
  int32_t blockMapSize = 0;
  int32_t quantum = static_cast<int32_t>(PAGED_BLOCK_SIZE);
};

// A region of the file: [offset, offset + size).
struct CPagedRegion {
  int64_t offset;
  int64_t size;
};

// Allocate, Free, FreeAfterFlush, Flush and Close take the paged file's lock. Read and Write
// take none: their callers hold the container's lock, always taken before this one.
//
// Kills: Flush writes the block bitmap, then the page bitmap, flushes the stream (a page cache
// below writes back every page, page 0 first; with OPEN_COMMIT a sync), and only then the
// header with the owner's header tail in one write, and flushes again. Regions given back
// with FreeAfterFlush stay in use, in memory and in the file, until that flush is done; so the
// bitmaps the file's header names cover what it describes at every moment, and a process
// killed between any two writes, or in the middle of one, leaves a file that opens with what
// the last flush described (regions allocated since may stay marked in use, named by nothing).
// An open takes free pages inside a free block, which a kill between the two bitmap writes
// can leave, as in use. Once a write, growth or flush has failed, the file refuses further
// writes and allocations and writes nothing more: reopened, it holds what its flushes wrote.
//
// States (store_state.h):
//   kClosed   -> Open succeeds          -> kReadOnly (OPEN_READ) or kWritable
//   kClosed   -> Open fails             -> kClosed
//   kWritable -> a write, growth, bitmap write or Flush fails, or SetFailed -> kFailed
//   any open  -> Close, Open, destructor -> kClosed (Close flushes kWritable first)
// Allocate, Free, FreeAfterFlush, Write and WriteBitmaps need kWritable; Read any open state;
// Flush is 1 in kReadOnly, 0 in kFailed and kClosed.
class CPagedFile {
 public:
  // Takes ownership of the stream (closed); nothing is opened.
  explicit CPagedFile(std::unique_ptr<CStream> stream);
  CPagedFile(const CPagedFile&) = delete;
  CPagedFile& operator=(const CPagedFile&) = delete;
  // Closes (Close) and deletes the stream.
  ~CPagedFile();

  // Makes a new paged file at path, whole or not at all. It is made beside path under a new
  // temporary name (".name.XXXXXXXXXX.tmp"): one big block holding the header, the page
  // bitmap in page 1 and the big-block bitmap in page 2, synced; complete, when given, then
  // finishes it there (the owner's header and items). With replacesVolumes the file at path
  // and its volumes "%s.s01", ... are deleted next. Last the temporary is renamed to path
  // (replacing a file there) and the folder synced. 1 on success; 0 on failure, the temporary
  // removed and path as it was (with replacesVolumes possibly without its old file), or with
  // the new file in place when only the last folder sync failed. A kill at any moment leaves
  // at path the old file, no file (replacesVolumes only) or the whole new one, and perhaps the
  // temporary. Any thread.
  static int Create(const CString& path, const std::function<bool(const CString& temporary)>& complete = nullptr,
                    bool replacesVolumes = false);

  // Opens the stream with flags (OPEN_READ, or OPEN_READWRITE / OPEN_READ | OPEN_WRITE, with
  // OPEN_COMMIT or not; OPEN_CREATE and write-only flags are refused) and loads the header and
  // bitmaps, checking that both bitmap regions lie inside the file and are in use and the
  // length is a whole number of big blocks; free pages inside a free block count as in use.
  // 1 on success; 0 on any failure, the stream then closed. An open file is closed first.
  int Open(const CString& path, int flags);
  int IsOpen() const { return IsOpenState(m_state) ? 1 : 0; }
  // Open for writing, and no write has failed.
  bool IsWritable() const { return m_state == StoreState::kWritable; }
  // The first failure of the stream under the file (its read, write, growth, sync or close), kept
  // through a failed Open and a Close; success when none was met. A damaged header or bitmap
  // is no failure of the stream: Open's owner tells it by a 0 with a sound stream.
  StoreStatus StreamStatus() { return m_stream ? m_stream->status() : StoreStatus(); }
  // Treats the file as failed (kWritable or kFailed to kFailed): nothing more is allocated or
  // written, Close included (for an owner whose own writes failed, so that the file keeps its
  // last flushed state).
  void SetFailed() {
    assert(m_state == StoreState::kWritable || m_state == StoreState::kFailed);
    m_state = StoreState::kFailed;
  }

  // A new region of size bytes, a size RoundAllocationSize gives (a power-of-two number of
  // pages below 0x20000, a multiple of 0x20000 above); the file grows when nothing free fits.
  // The region's byte offset; 0 when the file is not writable, the size is not such a size,
  // or the file cannot grow (the bitmaps are then unchanged).
  int64_t Allocate(int64_t size);
  // Gives back a region with the size it was allocated with, at once. 1; 0 when the file is
  // not writable or the region is not one that is in use or is the file's own (nothing
  // changes then).
  int Free(int64_t offset, int64_t size);
  // Gives back a region once the next Flush has succeeded; until then it stays in use. 1, or 0
  // as for Free.
  int FreeAfterFlush(int64_t offset, int64_t size);

  // Reads n bytes at offset: the count delivered (short at the end of the file or on error).
  int Read(int64_t offset, void* buffer, int n);
  // Writes n bytes at offset, inside the file: the count written (n on success); a short
  // write marks the file failed. 0 when not writable or the range passes the end.
  int Write(int64_t offset, const void* data, int n);
  // The file's length in bytes; 0 when not open.
  int64_t GetSize() const { return IsOpenState(m_state) ? m_length : 0; }

  // Bytes the owner keeps right after the 40-byte header in page 0 (at most 4056), written
  // together with the header at every flush.
  void SetHeaderTail(const void* bytes, int n);
  // When the allocations changed since they were last written: moves a bitmap region that
  // has become too small for the file and writes both bitmaps (regions given with
  // FreeAfterFlush still in use). 1 on success or when nothing changed; 0 when not writable
  // or a write failed (the file is failed from then on).
  int WriteBitmaps();
  // When anything changed: WriteBitmaps, a flush of the stream, then the header and its tail in
  // one write; then flushes the stream, and releases the regions given with FreeAfterFlush. 1
  // on success and for a read-only file; 0 when not open or a write or the stream's flush
  // failed (the file is failed from then on).
  int Flush();
  // Flushes (when writable), writes the bitmaps once more when the flush released regions,
  // and closes the stream. 1 on success or when not open; 0 when a write or the close failed.
  // Closed afterwards in every case.
  int Close();

  // True when [offset, offset + size) is a region as Allocate makes them (size and alignment)
  // that lies inside the file and is marked in use in both bitmaps.
  bool IsAllocatedRegion(int64_t offset, int64_t size) const;
  // The regions the paged file uses itself: the header page and the two bitmap regions.
  std::vector<CPagedRegion> OwnRegions() const;

  // Inspection (tests and the checker); valid while open.
  const CPagedFileHeader& GetHeader() const { return m_header; }
  const CBitSet* GetPageBitmap() const { return m_pageBitmap.get(); }
  const CBitSet* GetBlockBitmap() const { return m_blockBitmap.get(); }
  CBuddyPageAllocator* GetBuddyAllocator() { return m_buddy.get(); }
  CExtentAllocator* GetExtentAllocator() { return m_extents.get(); }
  // The stream under the file (owned by it).
  CStream* GetStream() { return m_stream.get(); }

 private:
  // Writes the bytes of a new file of one big block at path, synced; false on failure.
  static bool WriteNewFile(const CString& path);
  bool Load() REQUIRES(m_lock);
  bool Grow(int64_t size) REQUIRES(m_lock);
  // Makes both bitmap regions large enough for the file.
  bool SizeBitmapRegions() REQUIRES(m_lock);
  bool WriteBitmap(const CBitSet& bitmap, int64_t offset, int32_t size) REQUIRES(m_lock);
  bool FreeRegion(int64_t offset, int64_t size) REQUIRES(m_lock);
  bool IsOwnRegion(int64_t offset, int64_t size) const;
  bool DeferFree(int64_t offset, int64_t size) REQUIRES(m_lock);
  void ReleasePendingFrees() REQUIRES(m_lock);
  void Reset() REQUIRES(m_lock);

  CCriticalSection m_lock;
  std::unique_ptr<CStream> m_stream;
  int m_flags = 0;
  StoreState m_state = StoreState::kClosed;
  bool m_changed = false;                            // something to write at the next flush
  bool m_bitmapsChanged GUARDED_BY(m_lock) = false;  // allocations changed since the bitmaps were written
  std::vector<uint8_t> m_headerTail GUARDED_BY(m_lock);
  int64_t m_length = 0;
  CPagedFileHeader m_header;
  std::unique_ptr<CBitSet> m_pageBitmap;
  std::unique_ptr<CBitSet> m_blockBitmap;
  std::unique_ptr<CBuddyPageAllocator> m_buddy PT_GUARDED_BY(m_lock);
  std::unique_ptr<CExtentAllocator> m_extents PT_GUARDED_BY(m_lock);
  std::vector<CPagedRegion> m_pendingFrees GUARDED_BY(m_lock);
};

// True when the flags open a store: readable, without OPEN_CREATE; *writable tells whether
// they also write.
bool StoreOpenFlagsAreValid(int flags, bool* writable);

// Opens paged as the file of an item store (StoreOpenFlagsAreValid, then Open). Success, with
// *writable set; else why not: kRefused for the flags, the stream's failure, or kDamaged for a
// file that opens but is no sound paged file.
StoreStatus OpenStorePagedFile(CPagedFile& paged, const CString& path, int flags, bool* writable);

// Why a change of a store over paged could not be written or the store closed: the stream's
// failure, or kIo saying so when the stream met none (the file could not grow as the store
// needed).
StoreStatus PagedWriteFailure(CPagedFile& paged);

// The header of a new paged file, and its bytes.
CPagedFileHeader NewPagedFileHeader();
void EncodePagedFileHeader(const CPagedFileHeader& header, uint8_t out[PAGED_HEADER_SIZE]);

// The index of the first region that overlaps one before it in the list, or -1 when all lie
// apart. A region off page bounds, empty, or past the largest paged file counts as overlapping,
// as no region of a paged file is so. The work and the memory follow the pages the regions
// cover, not their number squared nor sorted. Any thread.
int FindOverlap(const std::vector<CPagedRegion>& regions);

// FindOverlap one region at a time, for a caller that checks a store's worth of regions
// without listing them first: a bitmap of the pages below a length. One thread at a time.
class CPagedRegionMarks {
 public:
  // Marks for regions inside the first length bytes (a multiple of the page size, at most
  // that of the largest paged file).
  explicit CPagedRegionMarks(int64_t length);
  // True when region lies on page bounds, is not empty, ends within the length and meets no
  // region marked before; it is marked then. False otherwise, marking nothing.
  bool Mark(const CPagedRegion& region);

 private:
  std::unique_ptr<CBitSet> m_marked;
  int64_t m_pages;
};
