/*
 * Answers each read with one run of consecutive ids taken from a base store or a modify store.
 * CPackageStore::Open opens the base store first, since its count sizes the id bits of the modify
 * store; ReadRecords then picks the store and the range, and ReadRun lays out empty records and
 * hands over to ReadBaseRun or ReadModifyRun. These fill a record only once its bytes are in the
 * buffer, so a record that fails keeps length 0. Data files are opened anew for each read, while a
 * modify store's index stays in memory after Open.
 */
#include "storage/containers/package_store.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>

#include "common/path_pieces.h"
#include "common/path_text.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"

namespace {

constexpr size_t kIndexRecordSize = 12;

// Starts run as run->records of ids first .. first + count - 1, all empty, with an empty
// buffer (keeping its capacity).
void StartRun(int first, size_t count, PackageRun* run) {
  run->records.assign(count, PackageRecord{});
  for (size_t i = 0; i < count; ++i) run->records[i].id = first + static_cast<int32_t>(i);
  run->buffer.clear();
  run->complete = true;
}

// Reads n bytes at offset of file onto the end of buffer; the buffer keeps only the bytes
// actually read. Returns the count read (0 on an error or when memory runs out).
size_t AppendFromFile(orvi::File& file, uint64_t offset, size_t n, std::vector<BYTE>* buffer) {
  const size_t start = buffer->size();
  try {
    buffer->resize(start + n);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int64_t got = file.ReadAt(static_cast<int64_t>(offset), buffer->data() + start, n);
  const size_t kept = got > 0 ? static_cast<size_t>(got) : 0;
  buffer->resize(start + kept);
  return kept;
}

}  // namespace

// All state is reset before the first check and m_open is set last, so an early return leaves a
// store that ReadRun refuses, even if it was open before.
bool CSegmentedStore::Open(const CString& folder, const CString& name, bool modify, int baseCount) {
  m_base = folder.IsEmpty() ? name : AddBackslash(folder) + name;
  m_modify = modify;
  m_count = 0;
  m_records.clear();
  m_byId.clear();
  m_ids = CBitArray(std::max(baseCount, 0), 10240);
  m_open = false;

  orvi::FileSystem& fs = orvi::GetFileSystem();
  const std::string indexPath = ToFsPath(m_base + u".idx");
  const orvi::FileStatus status = fs.Stat(indexPath);
  if (!status.exists || status.isFolder) return false;
  if (!modify) {
    // The division drops a partial record at the end: 3005 bytes count as 250 records.
    const int64_t count = status.size / static_cast<int64_t>(kIndexRecordSize);
    if (count > INT_MAX) return false;
    m_count = static_cast<int>(count);
    m_open = true;
    return true;
  }

  if (status.size > kMaxModifyIndexBytes) return false;
  try {
    std::vector<uint8_t> bytes;
    // The size is checked again because the file may have grown since Stat. 64 MiB hold at most
    // 5592405 records, which fits both int and the uint32_t indices.
    if (!orvi::ReadWholeFile(fs, indexPath, &bytes) || static_cast<int64_t>(bytes.size()) > kMaxModifyIndexBytes) {
      return false;
    }
    const size_t count = bytes.size() / kIndexRecordSize;
    m_records.resize(count);
    m_byId.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = bytes.data() + i * kIndexRecordSize;
      IndexRecord& r = m_records[i];
      r = {orvi::LoadLE32(p), orvi::LoadLE32(p + 4), orvi::LoadLE32(p + 8)};
      m_byId[i] = static_cast<uint32_t>(i);
      if (r.id <= INT_MAX) m_ids.SetBit(static_cast<int>(r.id), true);  // ids past the base count stay clear
    }
    // The sort must be stable: records of one id stay in file order, so the last of them is the
    // one in force.
    std::stable_sort(m_byId.begin(), m_byId.end(),
                     [&](uint32_t a, uint32_t b) { return m_records[a].id < m_records[b].id; });
    m_count = static_cast<int>(count);
  } catch (const std::bad_alloc&) {
    m_records.clear();
    m_byId.clear();
    return false;
  }
  m_open = true;
  return true;
}

// Takes the entry just before the first larger id. With ids 7, 300, 7 in the file, m_byId is 0, 2,
// 1; for 7 the search stops at position 2 and the entry before it is record 2, the later one. For
// 8 it stops there too, but finds id 7 and returns null.
const CSegmentedStore::IndexRecord* CSegmentedStore::FindLatest(uint32_t id) const {
  const auto after = std::upper_bound(m_byId.begin(), m_byId.end(), id,
                                      [&](uint32_t value, uint32_t i) { return value < m_records[i].id; });
  if (after == m_byId.begin() || m_records[*(after - 1)].id != id) return nullptr;
  return &m_records[*(after - 1)];
}

CString CSegmentedStore::FilePath(int block) const { return m_base + FormatText(u".%03d", block); }

bool CSegmentedStore::ReadRun(int first, int last, PackageRun* run) const {
  // The order matters: first >= 0 and first <= last come before the subtraction, so it cannot
  // overflow. A modify store has no upper limit here, since its ids need not be dense.
  const bool inRange = m_open && first >= 0 && first <= last && last - first < kBlockIds &&
                       (m_modify || last < m_count);
  if (!inRange) {
    StartRun(first, 0, run);
    run->complete = false;
    return false;
  }
  StartRun(first, static_cast<size_t>(last - first) + 1, run);
  const bool ok = m_modify ? ReadModifyRun(first, last, run) : ReadBaseRun(first, last, run);
  run->complete = ok;
  return ok;
}

bool CSegmentedStore::ReadBaseRun(int first, int last, PackageRun* run) const {
  if (first / kBlockIds != last / kBlockIds) return false;
  orvi::FileSystem& fs = orvi::GetFileSystem();
  const std::unique_ptr<orvi::File> index = fs.Open(ToFsPath(m_base + u".idx"), orvi::OpenMode::kRead);
  if (!index) return false;
  const size_t n = run->records.size();
  std::vector<uint8_t> bytes(n * kIndexRecordSize);
  const int64_t got = index->ReadAt(static_cast<int64_t>(first) * kIndexRecordSize, bytes.data(), bytes.size());
  // A short index (the file shrank since Open) leaves the missing records empty.
  const size_t have = got > 0 ? static_cast<size_t>(got) / kIndexRecordSize : 0;
  if (have == 0) return false;
  std::vector<IndexRecord> records(have);
  for (size_t i = 0; i < have; ++i) {
    const uint8_t* p = bytes.data() + i * kIndexRecordSize;
    records[i] = {orvi::LoadLE32(p), orvi::LoadLE32(p + 4), orvi::LoadLE32(p + 8)};
  }

  const std::unique_ptr<orvi::File> data = fs.Open(ToFsPath(FilePath(first / kBlockIds)), orvi::OpenMode::kRead);
  if (!data) return false;
  const int64_t dataLength = data->Size();
  // The run's data: from the first record's offset to the last record's end, cut to what
  // the data file holds and to the cap.
  const uint64_t begin = records.front().offset;
  // Summed in 64 bits, as offset plus length can pass 2^32.
  uint64_t end = static_cast<uint64_t>(records.back().offset) + records.back().length;
  end = std::min(end, dataLength > 0 ? static_cast<uint64_t>(dataLength) : 0);
  end = std::min(end, begin + static_cast<uint64_t>(kMaxRunBytes));
  const size_t delivered = end > begin ? AppendFromFile(*data, begin, static_cast<size_t>(end - begin), &run->buffer)
                                       : 0;
  // Records are judged by the bytes that arrived, not by the length asked for, so a short read
  // drops only the records it cuts off.
  const uint64_t limit = begin + delivered;

  bool whole = have == n;
  uint64_t previousEnd = begin;  // records lie in order, one after the other
  for (size_t i = 0; i < have; ++i) {
    const IndexRecord& r = records[i];
    if (r.length == 0) continue;
    const uint64_t recordEnd = static_cast<uint64_t>(r.offset) + r.length;
    // previousEnd moves only past accepted records. With offsets 100, 105 and 110, each of length
    // 10, the second starts before 110 and is dropped, and the third is kept.
    if (r.offset < previousEnd || recordEnd > limit) {
      whole = false;
      continue;
    }
    run->records[i].offset = static_cast<uint32_t>(r.offset - begin);
    run->records[i].length = r.length;
    previousEnd = recordEnd;
  }
  return whole;
}

bool CSegmentedStore::ReadModifyRun(int first, int last, PackageRun* run) const {
  const std::unique_ptr<orvi::File> data = orvi::GetFileSystem().Open(ToFsPath(FilePath(0)), orvi::OpenMode::kRead);
  // Without a data file the length is -1: records of length 0 still count as read, and others fail
  // the first test below, before data is dereferenced.
  const int64_t dataLength = data ? data->Size() : -1;
  bool whole = true;
  for (int id = first; id <= last; ++id) {
    const IndexRecord* latest = FindLatest(static_cast<uint32_t>(id));
    if (!latest) {
      whole = false;
      continue;
    }
    const IndexRecord& r = *latest;
    if (r.length == 0) continue;
    const uint64_t recordEnd = static_cast<uint64_t>(r.offset) + r.length;
    const uint64_t offset = run->buffer.size();
    if (dataLength < 0 || recordEnd > static_cast<uint64_t>(dataLength) ||
        offset + r.length > static_cast<uint64_t>(kMaxRunBytes) ||
        AppendFromFile(*data, r.offset, r.length, &run->buffer) != r.length) {
      // Cuts off the bytes of a short read, so the buffer holds whole records only and the next
      // one starts at this same offset.
      run->buffer.resize(offset);
      whole = false;
      continue;
    }
    PackageRecord& out = run->records[static_cast<size_t>(id - first)];
    out.offset = static_cast<uint32_t>(offset);
    out.length = r.length;
  }
  return whole;
}

CPackageStore::CPackageStore() { m_run.buffer.reserve(kInitialCapacity); }

bool CPackageStore::Open(const CString& folder, const CString& name) {
  m_modifyStore = CSegmentedStore();
  if (m_base.Open(folder, name + u"_original", false, 0) &&
      m_modifyStore.Open(folder, name + u"_modify", true, m_base.GetCount())) {
    return true;
  }
  // A base store is not used without its modify store: both are closed, so the count is 0 and
  // reads give no records.
  m_base = CSegmentedStore();
  m_modifyStore = CSegmentedStore();
  return false;
}

const PackageRun& CPackageStore::ReadRecords(int id) {
  const int count = m_base.GetCount();
  if (id < 0 || id >= count) {
    m_base.ReadRun(0, -1, &m_run);  // an empty, incomplete run
    return m_run;
  }
  if (m_modifyStore.HasRecord(id)) {
    m_modifyStore.ReadRun(id, id, &m_run);
    return m_run;
  }
  // stop is one past the last id allowed. For id 99950 in a large store the limits are 100050 and
  // the block's end 100000, so the run ends at 99999 at the latest. The 64-bit sums cannot
  // overflow near INT_MAX.
  const int64_t stop = std::min<int64_t>(
      {int64_t{id} + 100, count,
       int64_t{id} / CSegmentedStore::kBlockIds * CSegmentedStore::kBlockIds + CSegmentedStore::kBlockIds});
  int last = id;
  while (last + 1 < stop && !m_modifyStore.HasRecord(last + 1)) ++last;
  m_base.ReadRun(id, last, &m_run);
  return m_run;
}
