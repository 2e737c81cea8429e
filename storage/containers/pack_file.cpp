#include "storage/containers/pack_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "common/path_text.h"
#include "common/text_hash.h"
#include "platform/byte_order.h"

namespace {

uint64_t LoadLE64(const uint8_t* p) {
  return static_cast<uint64_t>(orvi::LoadLE32(p)) | static_cast<uint64_t>(orvi::LoadLE32(p + 4)) << 32;
}

// A directory region of the header: count records of recordSize bytes at offset.
struct Region {
  uint64_t offset;
  uint64_t bytes;  // the bytes read: count * recordSize
  size_t count;
};

// The region of the header fields at p (u64 offset, u32 byte size); false when it does not
// lie inside the file or exceeds the cap.
bool ReadRegion(const uint8_t* p, size_t recordSize, int64_t fileLength, Region* region) {
  const uint64_t offset = LoadLE64(p);
  const uint32_t size = orvi::LoadLE32(p + 8);
  if (size > CPackFile::kMaxRegionBytes) return false;
  region->offset = offset;
  region->count = size / recordSize;
  region->bytes = static_cast<uint64_t>(region->count) * recordSize;
  const auto length = static_cast<uint64_t>(fileLength);
  return offset <= length && region->bytes <= length - offset;
}

// For each distinct byte offset of a name in the pool, the length in units of the name up to
// its zero unit, or false when an offset lies outside the pool or its name has no
// terminator inside it. One pass over the pool per parity, however many entries share it.
bool MeasureNames(std::span<const uint8_t> pool, const std::vector<CPackFile::Entry>& entries,
                  std::vector<uint32_t>* units) {
  std::vector<uint32_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  const auto byOffset = [&](uint32_t a, uint32_t b) { return entries[a].nameOffset < entries[b].nameOffset; };
  // Writers mostly pool the names in entry order: then there is nothing to sort.
  if (!std::is_sorted(order.begin(), order.end(), byOffset)) std::sort(order.begin(), order.end(), byOffset);
  units->assign(entries.size(), 0);
  // The first terminator found at or after the last offset looked at, per parity.
  uint64_t terminator[2] = {0, 0};
  bool known[2] = {false, false};
  for (const uint32_t i : order) {
    const uint64_t start = entries[i].nameOffset;
    if (start >= pool.size()) return false;
    const int parity = static_cast<int>(start & 1);
    if (!known[parity] || terminator[parity] < start) {
      uint64_t at = start;
      while (at + 1 < pool.size() && (pool[at] != 0 || pool[at + 1] != 0)) at += 2;
      if (at + 1 >= pool.size()) return false;
      terminator[parity] = at;
      known[parity] = true;
    }
    (*units)[i] = static_cast<uint32_t>((terminator[parity] - start) / 2);
  }
  return true;
}

// A buffer of n bytes, or null when memory runs out.
std::unique_ptr<BYTE[]> NewBytes(size_t n) { return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[n]); }

}  // namespace

CPackFile::~CPackFile() { Close(); }

bool CPackFile::Open(const CString& path, int /*flags*/, Reading reading) {
  orvi::FsError error = 0;
  std::unique_ptr<orvi::File> file = orvi::GetFileSystem().Open(ToFsPath(path), orvi::OpenMode::kRead, &error);
  if (!file) {
    Close();
    m_status = StoreStatus::Io(orvi::FsStatus(orvi::FsOperation::kOpen, error, ToFsPath(path)));
    return false;
  }
  return OpenFile(std::move(file), reading, false, path);
}

bool CPackFile::Open(std::unique_ptr<orvi::File> file, Reading reading, const CString& path) {
  return OpenFile(std::move(file), reading, true, path);
}

bool CPackFile::OpenFile(std::unique_ptr<orvi::File> file, Reading reading, bool handedIn, const CString& path) {
  Close();
  m_status = StoreStatus();
  m_fsPath = ToFsPath(path);
  m_file = std::move(file);
  if (!m_file) return false;
  m_handedIn = handedIn;
  const int64_t length = m_file->Size();
  bool loaded = false;
  try {
    const int64_t wholeLimit = reading == Reading::kWhole ? kMaxWholeFileBytes : kWholeFileBytes;
    loaded = length >= 0 && (length > wholeLimit || ReadWhole(length)) && Load(length);
  } catch (const std::bad_alloc&) {
    loaded = false;
  }
  if (!loaded) {
    m_status.Keep(StoreStatus::Damaged(u"not a pack file, or its directory is damaged"));
    Close();
    return false;
  }
  return true;
}

bool CPackFile::ReadWhole(int64_t fileLength) {
  // Not zeroed first: every byte is read over.
  const auto n = static_cast<size_t>(fileLength);
  std::unique_ptr<BYTE[]> bytes = NewBytes(n);
  if (!bytes || !ReadExactly(0, bytes.get(), n)) return false;
  m_whole = std::move(bytes);
  m_wholeBytes = n;
  return true;
}

bool CPackFile::Load(int64_t fileLength) {
  uint8_t header[kHeaderSize];
  if (fileLength < static_cast<int64_t>(kHeaderSize) || !ReadExactly(0, header, kHeaderSize)) return false;
  if (orvi::LoadLE32(header) != kMagic) return false;
  Region buckets, entries, pool;
  if (!ReadRegion(header + 8, kBucketSize, fileLength, &buckets) ||
      !ReadRegion(header + 24, kEntrySize, fileLength, &entries) || !ReadRegion(header + 40, 1, fileLength, &pool)) {
    return false;
  }

  // Each region is read in place from a file read whole, else into copy.
  std::vector<uint8_t> copy;
  const uint8_t* region = nullptr;
  if (!ReadRegionBytes(buckets.offset, buckets.bytes, &copy, &region)) return false;
  m_buckets.resize(buckets.count);
  for (size_t i = 0; i < buckets.count; ++i) {
    const uint8_t* p = region + i * kBucketSize;
    Bucket& b = m_buckets[i];
    b = {orvi::LoadLE32(p), orvi::LoadLE32(p + 4), orvi::LoadLE32(p + 8)};
    if (static_cast<uint64_t>(b.first) + b.count > entries.count) return false;
  }

  if (!ReadRegionBytes(entries.offset, entries.bytes, &copy, &region)) return false;
  m_entries.resize(entries.count);
  const auto length = static_cast<uint64_t>(fileLength);
  for (size_t i = 0; i < entries.count; ++i) {
    const uint8_t* p = region + i * kEntrySize;
    Entry& e = m_entries[i];
    e = {LoadLE64(p + 8), orvi::LoadLE32(p + 16), orvi::LoadLE32(p + 20)};
    // An empty entry reads as missing, so its offset is never used.
    if (e.dataLength != 0 &&
        (e.dataLength > kMaxEntryLength || e.dataOffset > length || e.dataLength > length - e.dataOffset)) {
      return false;
    }
  }

  if (!ReadRegionBytes(pool.offset, pool.bytes, &m_pool, &region)) return false;
  m_poolBytes = {region, static_cast<size_t>(pool.bytes)};
  if (!MeasureNames(m_poolBytes, m_entries, &m_nameUnits)) return false;

  m_bucketOrder.resize(m_buckets.size());
  for (size_t i = 0; i < m_bucketOrder.size(); ++i) m_bucketOrder[i] = static_cast<uint32_t>(i);
  const auto byHash = [&](uint32_t a, uint32_t b) { return m_buckets[a].hash < m_buckets[b].hash; };
  // Writers mostly put the buckets in hash order already.
  if (!std::is_sorted(m_bucketOrder.begin(), m_bucketOrder.end(), byHash)) {
    std::stable_sort(m_bucketOrder.begin(), m_bucketOrder.end(), byHash);
  }
  return true;
}

const uint8_t* CPackFile::WholeRegion(uint64_t offset, uint64_t n) const {
  if (offset > m_wholeBytes || n > m_wholeBytes - offset) return nullptr;
  return m_whole.get() + offset;
}

bool CPackFile::ReadRegionBytes(uint64_t offset, uint64_t n, std::vector<uint8_t>* copy, const uint8_t** bytes) {
  if (m_whole) {
    *bytes = WholeRegion(offset, n);
    return *bytes != nullptr;
  }
  copy->resize(n);
  *bytes = copy->data();
  return ReadExactly(offset, copy->data(), copy->size());
}

bool CPackFile::Close() {
  // A file opened here is only read: its close error loses nothing. One handed in may have been
  // written just before, and its close may be the first to report that a write failed.
  const orvi::FsStatus fileClosed = m_file ? m_file->Close() : orvi::FsStatus();
  const bool closed = fileClosed.ok() || !m_handedIn;
  if (!closed) m_status.Keep(StoreStatus::Io(fileClosed));
  m_file.reset();
  m_handedIn = false;
  m_buckets.clear();
  m_bucketOrder.clear();
  m_entries.clear();
  m_nameUnits.clear();
  m_pool.clear();
  m_poolBytes = {};
  m_whole.reset();
  m_wholeBytes = 0;
  return closed;
}

bool CPackFile::NameEquals(size_t index, std::u16string_view name) const {
  if (m_nameUnits[index] != name.size()) return false;
  const uint8_t* p = m_poolBytes.data() + m_entries[index].nameOffset;
  for (size_t i = 0; i < name.size(); ++i) {
    if (orvi::LoadLE16(p + 2 * i) != name[i]) return false;
  }
  return true;
}

CPackFile::Entry CPackFile::FindEntry(const CString& name) const {
  const uint32_t hash = HashTextTail(name, kHashModulus);
  auto it = std::lower_bound(m_bucketOrder.begin(), m_bucketOrder.end(), hash,
                             [&](uint32_t b, uint32_t h) { return m_buckets[b].hash < h; });
  for (; it != m_bucketOrder.end() && m_buckets[*it].hash == hash; ++it) {
    const Bucket& b = m_buckets[*it];
    for (uint32_t i = b.first; i < b.first + b.count; ++i) {
      if (NameEquals(i, name.view())) return m_entries[i];
    }
  }
  return {};
}

CPackFile::Entry CPackFile::FindEntryAnyCase(const CString& name) const {
  const Entry exact = FindEntry(name);
  if (exact.dataLength != 0) return exact;
  CString upper(name);
  upper.MakeUpper();
  return upper == name ? exact : FindEntry(upper);
}

bool CPackFile::ReadExactly(uint64_t offset, void* buffer, size_t n) {
  if (n == 0) return true;
  if (m_whole) {
    const uint8_t* region = WholeRegion(offset, n);
    if (region) std::memcpy(buffer, region, n);
    return region != nullptr;
  }
  if (!m_file || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  const int64_t got = m_file->ReadAt(static_cast<int64_t>(offset), buffer, n);
  if (got < 0) m_status.Keep(StoreStatus::Io(orvi::FsStatus(orvi::FsOperation::kRead, errno, m_fsPath)));
  return got >= 0 && static_cast<size_t>(got) == n;
}

std::unique_ptr<CByteBlock> CPackFile::ReadEntry(const CString& name) {
  const Entry e = FindEntryAnyCase(name);
  if (e.dataLength == 0) return nullptr;
  auto block = std::make_unique<CByteBlock>();
  block->data = NewBytes(e.dataLength);
  if (!block->data || !ReadExactly(e.dataOffset, block->data.get(), e.dataLength)) return nullptr;
  block->length = static_cast<int>(e.dataLength);
  return block;
}

std::unique_ptr<char16_t[]> CPackFile::ReadEntryInto(const CString& name, int* units) {
  if (units) *units = 0;
  const Entry e = FindEntryAnyCase(name);
  if (e.dataLength == 0) return nullptr;
  const size_t count = e.dataLength < 2 ? 0 : (e.dataLength - 2) / 2;
  std::unique_ptr<char16_t[]> text(new (std::nothrow) char16_t[count + 1]);
  if (!text) return nullptr;
  if (count > 0) {
    std::unique_ptr<BYTE[]> bytes = NewBytes(2 * count);
    if (!bytes || !ReadExactly(e.dataOffset + 2, bytes.get(), 2 * count)) return nullptr;
    orvi::LoadUtf16LE(bytes.get(), count, text.get());
  }
  text[count] = 0;
  if (units) *units = static_cast<int>(count);
  return text;
}

CString CPackFile::ReadEntryText(const CString& name) {
  const std::unique_ptr<char16_t[]> text = ReadEntryInto(name);
  return text ? CString(text.get()) : CString();
}

std::span<const uint8_t> CPackFile::ViewEntry(const CString& name) const {
  if (!m_whole) return {};
  const Entry e = FindEntryAnyCase(name);
  // The open checked every entry's data against the file's length, the copy's size.
  if (e.dataLength == 0) return {};
  return {m_whole.get() + e.dataOffset, e.dataLength};
}

CString CPackFile::GetEntryName(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return CString();
  return CString(orvi::LoadUtf16LE(m_poolBytes.data() + m_entries[index].nameOffset, m_nameUnits[index]));
}

CPackFile::Entry CPackFile::GetEntryAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return {};
  return m_entries[index];
}
