#include "storage/containers/paged_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "common/allocation.h"
#include "common/path_text.h"
#include "common/scoped_lock.h"
#include "platform/atomic_write.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "storage/containers/segmented_file_stream.h"
#include "storage/containers/stdio_file_stream.h"

namespace {

constexpr int64_t kPage = PAGED_PAGE_SIZE;
constexpr int64_t kBlock = PAGED_BLOCK_SIZE;

// The bytes each bitmap needs for a file of length bytes: R(length / 0x8000) and
// R(length / 0x100000), counted in whole bytes, so that a block count that is not a multiple
// of 8 (a file of 4 GiB + 128 KiB has 32770 blocks) still finds room for its last bits.
int64_t PageMapBytes(int64_t length) { return RoundAllocationSize((length / kPage + 7) / 8); }
int64_t BlockMapBytes(int64_t length) { return RoundAllocationSize((length / kBlock + 7) / 8); }

// True when [offset, offset + size) has the size and alignment of a region Allocate makes and
// lies inside a file of length bytes.
bool IsRegionShape(int64_t offset, int64_t size, int64_t length) {
  if (size <= 0 || RoundAllocationSize(size) != size) return false;
  if (offset < 0 || offset > length - size) return false;
  return offset % (size < kBlock ? size : kBlock) == 0;
}

// True when bits first .. first + n - 1 are all set. Only those bits are read: an open checks
// every region this way, and a scan on to the next clear bit would make it quadratic.
bool AllSet(const CBitSet& bits, int64_t first, int64_t n) {
  return first >= 0 && n >= 0 && first + n <= bits.GetBitCount() &&
         bits.AllSet(static_cast<int>(first), static_cast<int>(n));
}

// Sets every bit of the buffer from bit count on, as the format wants for bits past the file.
void SetBitsFrom(uint8_t* bytes, int64_t byteLength, int64_t bitCount) {
  if (bitCount % 8 != 0) bytes[bitCount / 8] |= static_cast<uint8_t>(0xFF >> (bitCount % 8));
  const int64_t whole = (bitCount + 7) / 8;
  if (whole < byteLength) std::memset(bytes + whole, 0xFF, static_cast<size_t>(byteLength - whole));
}

// A region a paged file can hold: on page bounds, not empty, its pages numbered in 32 bits.
bool IsPageRegion(const CPagedRegion& region) {
  return region.offset >= 0 && region.size > 0 && region.offset % kPage == 0 && region.size % kPage == 0 &&
         region.offset / kPage <= INT32_MAX - region.size / kPage;
}

}  // namespace

bool StoreOpenFlagsAreValid(int flags, bool* writable) {
  if (flags & OPEN_CREATE) return false;
  const bool readWrite = (flags & OPEN_READWRITE) != 0 || ((flags & OPEN_READ) && (flags & OPEN_WRITE));
  const bool readOnly = !readWrite && (flags & OPEN_READ) != 0 && (flags & OPEN_WRITE) == 0;
  *writable = readWrite;
  return readWrite || readOnly;
}

StoreStatus OpenStorePagedFile(CPagedFile& paged, const CString& path, int flags, bool* writable) {
  if (!StoreOpenFlagsAreValid(flags, writable)) return StoreStatus::Refused(u"open flags refused");
  if (paged.Open(path, flags)) return StoreStatus();
  return FailureBelow(paged.StreamStatus(), StoreStatusKind::kDamaged,
                      u"not a paged file, or its header or bitmaps are damaged");
}

StoreStatus PagedWriteFailure(CPagedFile& paged) {
  return FailureBelow(paged.StreamStatus(), StoreStatusKind::kIo, u"a change of the store cannot be written");
}

CPagedFileHeader NewPagedFileHeader() {
  CPagedFileHeader header;
  header.pageMapOffset = kPage;
  header.blockMapOffset = 2 * kPage;
  header.pageMapSize = static_cast<int32_t>(kPage);
  header.blockMapSize = static_cast<int32_t>(kPage);
  header.quantum = static_cast<int32_t>(kBlock);
  return header;
}

void EncodePagedFileHeader(const CPagedFileHeader& header, uint8_t out[PAGED_HEADER_SIZE]) {
  std::memset(out, 0, PAGED_HEADER_SIZE);
  orvi::StoreLE32(out, PAGED_FILE_MAGIC);
  orvi::StoreLE64(out + 8, static_cast<uint64_t>(header.pageMapOffset));
  orvi::StoreLE64(out + 16, static_cast<uint64_t>(header.blockMapOffset));
  orvi::StoreLE32(out + 24, static_cast<uint32_t>(header.pageMapSize));
  orvi::StoreLE32(out + 28, static_cast<uint32_t>(header.blockMapSize));
  orvi::StoreLE32(out + 32, static_cast<uint32_t>(header.quantum));
}

CPagedFile::CPagedFile(std::unique_ptr<CStream> stream) : m_stream(std::move(stream)) {}

CPagedFile::~CPagedFile() { Close(); }

int CPagedFile::Create(const CString& path, const std::function<bool(const CString& temporary)>& complete,
                       bool replacesVolumes) {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  const std::string target = ToFsPath(path);
  const std::string name = target.substr(target.rfind('/') + 1);
  if (name.empty()) return 0;
  const std::string folder = orvi::FolderOfPath(target);
  std::string made;
  {
    std::unique_ptr<orvi::File> file = orvi::CreateUniqueFile(fs, folder, "." + name + ".", ".tmp", &made);
    if (!file) return 0;
    if (!file->Close()) {
      fs.Delete(made);
      return 0;
    }
  }
  const CString temporary = CString::FromUtf8(made);
  bool ok = WriteNewFile(temporary) && (!complete || complete(temporary));
  // Old volumes beside the new base would be taken for its continuation: they go first, with
  // the old base, so that no moment shows the new base beside them.
  if (ok && replacesVolumes) ok = DeleteSegmentedFile(path);
  if (!ok || !fs.Rename(made, target, true)) {
    fs.Delete(made);
    return 0;
  }
  return fs.SyncFolder(folder) ? 1 : 0;
}

bool CPagedFile::WriteNewFile(const CString& path) {
  CStdioFileStream stream;
  if (!stream.Open(path, OPEN_CREATE | OPEN_READWRITE | OPEN_COMMIT)) return false;
  // Page 0: the header; page 1: pages 0-2 in use, 3-31 free, bits past the file set;
  // page 2: block 0 in use, bits past the file set.
  std::vector<uint8_t> head(3 * kPage, 0);
  EncodePagedFileHeader(NewPagedFileHeader(), head.data());
  std::memset(head.data() + kPage, 0xFF, kPage);
  head[kPage] = 0xE0;
  std::memset(head.data() + kPage + 1, 0, 3);
  std::memset(head.data() + 2 * kPage, 0xFF, kPage);
  bool ok = stream.SetSize(kBlock) &&
            stream.WriteAt(0, head.data(), static_cast<int>(head.size())) == static_cast<int>(head.size());
  ok = stream.Flush() && ok;
  return stream.Close() && ok;
}

int CPagedFile::Open(const CString& path, int flags) {
  CScopedLock lock(&m_lock);
  if (IsOpenState(m_state)) Close();
  assert(m_state == StoreState::kClosed);
  bool writable = false;
  if (!m_stream || !StoreOpenFlagsAreValid(flags, &writable)) return 0;
  if (!m_stream->Open(path, flags)) return 0;
  m_flags = flags;
  if (!Load()) {
    m_stream->Close();
    Reset();
    return 0;
  }
  m_state = writable ? StoreState::kWritable : StoreState::kReadOnly;
  return 1;
}

bool CPagedFile::Load() {
  uint8_t h[PAGED_HEADER_SIZE];
  if (m_stream->ReadAt(0, h, PAGED_HEADER_SIZE) != PAGED_HEADER_SIZE) return false;
  if (orvi::LoadLE32(h) != PAGED_FILE_MAGIC) return false;
  const int64_t length = m_stream->GetSize();
  if (length <= 0 || length % kBlock != 0 || length / kBlock > PAGED_MAX_BLOCKS) return false;
  m_header.pageMapOffset = static_cast<int64_t>(orvi::LoadLE64(h + 8));
  m_header.blockMapOffset = static_cast<int64_t>(orvi::LoadLE64(h + 16));
  m_header.pageMapSize = static_cast<int32_t>(orvi::LoadLE32(h + 24));
  m_header.blockMapSize = static_cast<int32_t>(orvi::LoadLE32(h + 28));
  m_header.quantum = static_cast<int32_t>(orvi::LoadLE32(h + 32));
  if (m_header.quantum <= 0 || m_header.quantum > PAGED_MAX_QUANTUM) return false;
  m_length = length;

  // Each bitmap holds the bytes the file's length needs; what its region does not hold (a
  // file that grew after its last flush) counts as in use, as do the bits past the file.
  auto load = [this](int64_t offset, int32_t size, int64_t bytes, int64_t bits) -> std::unique_ptr<CBitSet> {
    if (!IsRegionShape(offset, size, m_length)) return nullptr;
    auto buffer = std::make_unique<BYTE[]>(static_cast<size_t>(bytes));
    std::memset(buffer.get(), 0xFF, static_cast<size_t>(bytes));
    const int take = static_cast<int>(std::min<int64_t>(bytes, size));
    if (m_stream->ReadAt(offset, buffer.get(), take) != take) return nullptr;
    SetBitsFrom(buffer.get(), bytes, bits);
    return CBitSet::Wrap(std::move(buffer), static_cast<int>(bytes), static_cast<int>(bits));
  };
  m_pageBitmap = load(m_header.pageMapOffset, m_header.pageMapSize, PageMapBytes(length), length / kPage);
  if (!m_pageBitmap) return false;
  m_blockBitmap = load(m_header.blockMapOffset, m_header.blockMapSize, BlockMapBytes(length), length / kBlock);
  if (!m_blockBitmap) return false;

  // The header page and the bitmap regions are in use and apart.
  std::vector<CPagedRegion> own = OwnRegions();
  for (const CPagedRegion& region : own) {
    if (!IsAllocatedRegion(region.offset, region.size)) return false;
  }
  if (FindOverlap(own) >= 0) return false;
  // A free page belongs in a block handed to the page allocator. Free pages in a free block are
  // what a kill leaves between the two bitmap writes of a flush, after a block went to the page
  // allocator: nothing the header describes lies there, and its pages count as in use, so that
  // the two allocators never hand out the same bytes.
  for (int pos = 0;;) {
    const int run = m_pageBitmap->NextClearRun(&pos);
    if (run <= 0 || pos >= m_pageBitmap->GetBitCount()) break;
    const int end = pos + run;
    for (int page = pos; page < end;) {
      const int block = page / PAGED_PAGES_PER_BLOCK;
      const int blockEnd = std::min(end, (block + 1) * PAGED_PAGES_PER_BLOCK);
      if (!AllSet(*m_blockBitmap, block, 1)) m_pageBitmap->SetRange(page, blockEnd - page);
      page = blockEnd;
    }
    pos = end;
  }
  m_buddy = std::make_unique<CBuddyPageAllocator>(m_pageBitmap.get());
  m_extents = std::make_unique<CExtentAllocator>(m_blockBitmap.get());
  return true;
}

void CPagedFile::Reset() {
  m_state = StoreState::kClosed;
  m_changed = false;
  m_bitmapsChanged = false;
  m_headerTail.clear();
  m_flags = 0;
  m_length = 0;
  m_header = CPagedFileHeader();
  m_buddy.reset();
  m_extents.reset();
  m_pageBitmap.reset();
  m_blockBitmap.reset();
  m_pendingFrees.clear();
}

bool CPagedFile::IsAllocatedRegion(int64_t offset, int64_t size) const {
  if (!m_pageBitmap || !m_blockBitmap || !IsRegionShape(offset, size, m_length)) return false;
  if (!AllSet(*m_pageBitmap, offset / kPage, size / kPage)) return false;
  const int64_t blocks = std::max<int64_t>(1, size / kBlock);
  return AllSet(*m_blockBitmap, offset / kBlock, blocks);
}

std::vector<CPagedRegion> CPagedFile::OwnRegions() const {
  return {{0, kPage}, {m_header.pageMapOffset, m_header.pageMapSize}, {m_header.blockMapOffset, m_header.blockMapSize}};
}

int64_t CPagedFile::Allocate(int64_t size) {
  CScopedLock lock(&m_lock);
  if (!IsWritable() || size <= 0 || RoundAllocationSize(size) != size) return 0;
  if (size < kBlock) {
    const int pages = static_cast<int>(size / kPage);
    int page = m_buddy->Allocate(pages);
    if (page < 0) {
      int block = m_extents->Allocate(1);
      if (block < 0) {
        if (!Grow(size)) return 0;
        block = m_extents->Allocate(1);
        assert(block >= 0);
        if (block < 0) return 0;
      }
      // The block's pages go to the page allocator as two runs of 16, the upper one first.
      m_buddy->Free(PAGED_PAGES_PER_BLOCK * block + 16, 16);
      m_buddy->Free(PAGED_PAGES_PER_BLOCK * block, 16);
      page = m_buddy->Allocate(pages);
      assert(page >= 0);
      if (page < 0) return 0;
    }
    m_changed = m_bitmapsChanged = true;
    return page * kPage;
  }
  if (size / kBlock > PAGED_MAX_BLOCKS) return 0;
  const int blocks = static_cast<int>(size / kBlock);
  int first = m_extents->Allocate(blocks);
  if (first < 0) {
    if (!Grow(size)) return 0;
    first = m_extents->Allocate(blocks);
    assert(first >= 0);
    if (first < 0) return 0;
  }
  m_changed = m_bitmapsChanged = true;
  return first * kBlock;
}

bool CPagedFile::Grow(int64_t size) {
  // At least one block more than asked, so small requests do not grow the file block by block.
  const int64_t more = std::max<int64_t>(size, m_header.quantum) / kBlock + 1;
  const int64_t oldBlocks = m_length / kBlock;
  if (more > PAGED_MAX_BLOCKS - oldBlocks) return false;
  const int64_t length = m_length + more * kBlock;
  if (!m_stream->SetSize(length) || m_stream->GetSize() < length) {
    SetFailed();
    return false;
  }
  m_pageBitmap->Grow(static_cast<int>(length / kPage), 0xFF);
  m_blockBitmap->Grow(static_cast<int>(length / kBlock), 0xFF);
  m_length = length;
  m_extents->Free(static_cast<int>(oldBlocks), static_cast<int>(more));
  m_changed = m_bitmapsChanged = true;
  return true;
}

bool CPagedFile::FreeRegion(int64_t offset, int64_t size) {
  if (!IsAllocatedRegion(offset, size)) return false;
  if (size < kBlock) {
    m_buddy->Free(static_cast<int>(offset / kPage), static_cast<int>(size / kPage));
  } else {
    m_extents->Free(static_cast<int>(offset / kBlock), static_cast<int>(size / kBlock));
  }
  m_changed = m_bitmapsChanged = true;
  return true;
}

bool CPagedFile::IsOwnRegion(int64_t offset, int64_t size) const {
  for (const CPagedRegion& own : OwnRegions()) {
    if (offset < own.offset + own.size && own.offset < offset + size) return true;
  }
  return false;
}

int CPagedFile::Free(int64_t offset, int64_t size) {
  CScopedLock lock(&m_lock);
  if (!IsWritable() || IsOwnRegion(offset, size)) return 0;
  return FreeRegion(offset, size) ? 1 : 0;
}

bool CPagedFile::DeferFree(int64_t offset, int64_t size) {
  if (!IsAllocatedRegion(offset, size)) return false;
  for (const CPagedRegion& pending : m_pendingFrees) {
    if (offset < pending.offset + pending.size && pending.offset < offset + size) return false;
  }
  m_pendingFrees.push_back({offset, size});
  return true;
}

int CPagedFile::FreeAfterFlush(int64_t offset, int64_t size) {
  CScopedLock lock(&m_lock);
  if (!IsWritable() || IsOwnRegion(offset, size)) return 0;
  return DeferFree(offset, size) ? 1 : 0;
}

void CPagedFile::ReleasePendingFrees() {
  std::vector<CPagedRegion> pending;
  pending.swap(m_pendingFrees);
  for (const CPagedRegion& region : pending) FreeRegion(region.offset, region.size);
}

int CPagedFile::Read(int64_t offset, void* buffer, int n) {
  if (!IsOpenState(m_state) || n <= 0 || offset < 0) return 0;
  return m_stream->ReadAt(offset, buffer, n);
}

int CPagedFile::Write(int64_t offset, const void* data, int n) {
  if (!IsWritable() || n <= 0 || offset < 0 || offset > m_length - n) return 0;
  m_changed = true;
  const int written = m_stream->WriteAt(offset, data, n);
  if (written != n) SetFailed();
  return written;
}

bool CPagedFile::WriteBitmap(const CBitSet& bitmap, int64_t offset, int32_t size) {
  const int take = std::min(bitmap.GetLength(), size);
  if (m_stream->WriteAt(offset, bitmap.GetData(), take) != take) return false;
  // A region larger than the bitmap is filled up with in-use bits.
  if (take < size) {
    const std::vector<uint8_t> ones(static_cast<size_t>(size - take), 0xFF);
    if (m_stream->WriteAt(offset + take, ones.data(), size - take) != size - take) return false;
  }
  return true;
}

bool CPagedFile::SizeBitmapRegions() {
  // A new region for a bitmap can grow the file, which can need larger bitmaps again.
  for (int round = 0; round < 8; ++round) {
    const int64_t length = m_length;
    const int64_t total = length + PageMapBytes(length) + BlockMapBytes(length);
    const int64_t pageBytes = PageMapBytes(total);
    const int64_t blockBytes = BlockMapBytes(total);
    if (m_header.pageMapSize < pageBytes) {
      const int64_t region = Allocate(pageBytes);
      if (region == 0 || !DeferFree(m_header.pageMapOffset, m_header.pageMapSize)) return false;
      m_header.pageMapOffset = region;
      m_header.pageMapSize = static_cast<int32_t>(pageBytes);
    }
    if (m_header.blockMapSize < blockBytes) {
      const int64_t region = Allocate(blockBytes);
      if (region == 0 || !DeferFree(m_header.blockMapOffset, m_header.blockMapSize)) return false;
      m_header.blockMapOffset = region;
      m_header.blockMapSize = static_cast<int32_t>(blockBytes);
    }
    if (m_length == length) break;
  }
  return m_header.pageMapSize >= PageMapBytes(m_length) && m_header.blockMapSize >= BlockMapBytes(m_length);
}

void CPagedFile::SetHeaderTail(const void* bytes, int n) {
  CScopedLock lock(&m_lock);
  assert(n >= 0 && n <= kPage - PAGED_HEADER_SIZE);
  const auto* b = static_cast<const uint8_t*>(bytes);
  m_headerTail.assign(b, b + std::clamp<int64_t>(n, 0, kPage - PAGED_HEADER_SIZE));
  m_changed = true;
}

int CPagedFile::WriteBitmaps() {
  CScopedLock lock(&m_lock);
  if (!IsWritable()) return 0;
  if (!m_bitmapsChanged) return 1;
  // A moved bitmap is written to its new region before the header points there. The block
  // bitmap goes first: killed in between, the file shows a block in use whose pages all show
  // in use, which only leaks it (a page cache below may write the page bitmap first; Load
  // copes with that too).
  if (!SizeBitmapRegions() || !WriteBitmap(*m_blockBitmap, m_header.blockMapOffset, m_header.blockMapSize) ||
      !WriteBitmap(*m_pageBitmap, m_header.pageMapOffset, m_header.pageMapSize)) {
    SetFailed();
    return 0;
  }
  m_bitmapsChanged = false;
  return 1;
}

int CPagedFile::Flush() {
  CScopedLock lock(&m_lock);
  if (!IsOpenState(m_state)) return 0;
  if (m_state == StoreState::kReadOnly) return 1;
  if (m_state == StoreState::kFailed || !WriteBitmaps()) return 0;
  if (m_changed) {
    // Everything the new header describes is in the file before the header: a page cache
    // below writes back in page order, page 0 first, and a sync orders the device's writes.
    if (!m_stream->Flush()) {
      SetFailed();
      return 0;
    }
    // The header and its tail in one write: what a reopen sees changes at once.
    std::vector<uint8_t> head(PAGED_HEADER_SIZE + m_headerTail.size());
    EncodePagedFileHeader(m_header, head.data());
    std::copy(m_headerTail.begin(), m_headerTail.end(), head.begin() + PAGED_HEADER_SIZE);
    const int n = static_cast<int>(head.size());
    if (m_stream->WriteAt(0, head.data(), n) != n) {
      SetFailed();
      return 0;
    }
  }
  if (!m_stream->Flush()) {
    SetFailed();
    return 0;
  }
  m_changed = false;
  // Nothing on disk refers to these any more.
  ReleasePendingFrees();
  return 1;
}

int CPagedFile::Close() {
  CScopedLock lock(&m_lock);
  if (!IsOpenState(m_state)) return 1;
  bool ok = true;
  if (m_state != StoreState::kReadOnly) {
    ok = Flush() != 0;
    // The regions the flush released reach the file's bitmaps too.
    if (ok && m_changed) ok = Flush() != 0;
  }
  ok = m_stream->Close() != 0 && ok;
  Reset();
  return ok ? 1 : 0;
}

int FindOverlap(const std::vector<CPagedRegion>& regions) {
  // Each region's pages are marked in a bitmap of the pages up to the last region's end: linear
  // in the pages the regions cover, and the bitmap of a whole store's pages stays small, where
  // sorting a store's worth of regions would not be linear (nor kind to the caches).
  int64_t end = 0;
  for (size_t i = 0; i < regions.size(); ++i) {
    if (!IsPageRegion(regions[i])) return static_cast<int>(i);
    end = std::max(end, regions[i].offset + regions[i].size);
  }
  CPagedRegionMarks marks(end);
  for (size_t i = 0; i < regions.size(); ++i) {
    if (!marks.Mark(regions[i])) return static_cast<int>(i);
  }
  return -1;
}

CPagedRegionMarks::CPagedRegionMarks(int64_t length) : m_pages(std::clamp<int64_t>(length / kPage, 0, INT32_MAX)) {
  const int bits = static_cast<int>(m_pages);
  m_marked = CBitSet::Create(bits / 8 + 1, bits);
}

bool CPagedRegionMarks::Mark(const CPagedRegion& region) {
  if (!IsPageRegion(region) || (region.offset + region.size) / kPage > m_pages) return false;
  const int first = static_cast<int>(region.offset / kPage);
  const int pages = static_cast<int>(region.size / kPage);
  if (!m_marked->AllClear(first, pages)) return false;
  m_marked->SetRange(first, pages);
  return true;
}
