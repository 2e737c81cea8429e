/*
 * Turns a book into one of three package files. WriteBookPackage has MakePackageEntries check the
 * book and list its named entries, then takes one of two paths. A pack file is laid out completely
 * in memory by MakePackFileBytes and written in one call. The container and the e-book are built
 * item by item in a segmented store under a temporary name and then renamed; the e-book's entry
 * list is reshaped first.
 */
#include "tools/book_package/package_writers.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>

#include "common/file_util.h"
#include "common/path_text.h"
#include "common/status_codes.h"
#include "common/text_hash.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "storage/containers/item_store.h"
#include "storage/containers/pack_file.h"
#include "tools/book_package/zip_archive_writer.h"

namespace {

constexpr size_t kHeaderSize = CPackFile::kHeaderSize;
constexpr size_t kBucketSize = CPackFile::kBucketSize;
constexpr size_t kEntrySize = CPackFile::kEntrySize;

// Overwrites bytes in place and does not grow the vector, so the buffer must already have its full
// size.
void PutLE32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) { orvi::StoreLE32(bytes->data() + at, value); }
void PutLE64(std::vector<uint8_t>* bytes, size_t at, uint64_t value) { orvi::StoreLE64(bytes->data() + at, value); }

// Creates the store file, opens it again for writing and adds the entries in their given order. On
// false a half-made file may remain at path; the caller deletes it.
bool WriteEntriesToStore(const std::vector<CPackageEntry>& entries, const CString& path) {
  if (!CreateItemStoreFile(STORE_KIND_SEGMENTED, path)) return false;
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  if (!store || !store->Open(path, OPEN_READWRITE)) return false;
  bool written = true;
  for (const CPackageEntry& entry : entries) {
    // Stream lengths are ints, so a larger entry is refused before the cast below.
    if (entry.bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    std::unique_ptr<CStream> stream = store->OpenItem(store->AddNamedItem(entry.name, 0));
    const int n = static_cast<int>(entry.bytes.size());
    // An empty entry writes nothing, but its item has been added and opened all the same.
    if (!stream || (n > 0 && stream->WriteAt(0, entry.bytes.data(), n) != n)) {
      written = false;
      break;
    }
  }
  // Close stands first so that it also runs after a failed write; its own failure counts as a
  // failed file.
  return store->Close() && written;
}

bool WritePackFile(const std::vector<CPackageEntry>& entries, const CString& path) {
  const std::vector<uint8_t> bytes = MakePackFileBytes(entries);
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  return WriteFileData(bytes.data(), static_cast<int>(bytes.size()), path, 0) == 1;
}

// Turns a book's entries into an e-book's: the type entry first, the record packed, the
// version item after it. False when the record cannot be packed.
bool MakeEbookEntries(std::vector<CPackageEntry>* entries) {
  // The steps below go by position: type at 0, record at 1. A list that starts with the record is
  // shifted by one here, so [metadata, c1] becomes [type, metadata, c1] and ends as [type,
  // metadata, version, c1].
  if (entries->empty() || (*entries)[0].name != CString(kPackageTypeEntry)) {
    entries->insert(entries->begin(), {kPackageTypeEntry, TextEntryBytes(kPackageTypeText)});
  }
  CPackageEntry& metadata = (*entries)[1];
  metadata.bytes = MakeSingleEntryZip("metadata", metadata.bytes);
  // A finished archive is never empty, so empty bytes can only mean failure. The reference
  // metadata must not be used after the insert below, which may move the entries.
  if (metadata.bytes.empty()) return false;
  entries->insert(entries->begin() + 2, {kEbookVersionEntry, TextEntryBytes(kEbookVersionText)});
  return true;
}

}  // namespace

// Leaves *format unset when it returns false. The order of the tests does not matter, as a path
// ending in ".pkg2" does not end in ".pkg".
bool PackageFormatOfPath(const CString& path, PackageFormat* format) {
  if (path.EndsWith(u".pkg2")) {
    *format = PackageFormat::kPackFile;
  } else if (path.EndsWith(u".pkg")) {
    *format = PackageFormat::kContainer;
  } else if (path.EndsWith(u".okb")) {
    *format = PackageFormat::kEbook;
  } else {
    return false;
  }
  return true;
}

std::vector<uint8_t> MakePackFileBytes(const std::vector<CPackageEntry>& entries) {
  std::vector<uint32_t> hashes;
  for (const CPackageEntry& entry : entries) hashes.push_back(HashTextTail(entry.name, CPackFile::kHashModulus));
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices, not entries; order[k] is the entry at place k of the file. Hashes {9, 5, 9}
  // give order {1, 0, 2}: the stable sort keeps entries of equal hash in their given order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return hashes[a] < hashes[b]; });

  // Buckets: one per run of equal hashes in the sorted order.
  std::vector<std::pair<uint32_t, uint32_t>> buckets;  // {hash, first}
  // With the hashes above the buckets are {5, 0} and {9, 1}; first is a place in the sorted order,
  // not an index into entries.
  for (size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || hashes[order[k]] != hashes[order[k - 1]]) {
      buckets.emplace_back(hashes[order[k]], static_cast<uint32_t>(k));
    }
  }
  // Each name is UTF-16LE with a two-byte zero at its end, so "c1" takes 6 bytes. Offsets count
  // from the start of the pool and are kept by the entry's original index.
  std::vector<uint8_t> pool;
  std::vector<uint32_t> nameOffsets(entries.size());
  for (size_t k = 0; k < order.size(); ++k) {
    nameOffsets[order[k]] = static_cast<uint32_t>(pool.size());
    orvi::AppendUtf16LE(&pool, entries[order[k]].name.view());
    pool.push_back(0);
    pool.push_back(0);
  }

  const size_t bucketOffset = kHeaderSize;
  const size_t entryOffset = bucketOffset + kBucketSize * buckets.size();
  const size_t poolOffset = entryOffset + kEntrySize * order.size();
  size_t dataOffset = poolOffset + pool.size();
  size_t total = dataOffset;
  for (const CPackageEntry& entry : entries) total += entry.bytes.size();
  // Filled with zeros, so the places not stored below, such as header bytes 4 to 7 and the first
  // eight bytes of each entry, stay zero.
  std::vector<uint8_t> bytes(total, 0);

  PutLE32(&bytes, 0, CPackFile::kMagic);
  // Three sections follow one pattern: a 64-bit file offset, then a 32-bit length in bytes, not a
  // count of records.
  PutLE64(&bytes, 8, bucketOffset);
  PutLE32(&bytes, 16, static_cast<uint32_t>(kBucketSize * buckets.size()));
  PutLE64(&bytes, 24, entryOffset);
  PutLE32(&bytes, 32, static_cast<uint32_t>(kEntrySize * order.size()));
  PutLE64(&bytes, 40, poolOffset);
  PutLE32(&bytes, 48, static_cast<uint32_t>(pool.size()));
  for (size_t b = 0; b < buckets.size(); ++b) {
    // A bucket ends where the next begins, and the last at the end of the array: {5, 0} and {9, 1}
    // over three entries hold 1 and 2.
    const size_t end = b + 1 < buckets.size() ? buckets[b + 1].second : order.size();
    PutLE32(&bytes, bucketOffset + kBucketSize * b, buckets[b].first);
    PutLE32(&bytes, bucketOffset + kBucketSize * b + 4, buckets[b].second);
    PutLE32(&bytes, bucketOffset + kBucketSize * b + 8, static_cast<uint32_t>(end - buckets[b].second));
  }
  std::copy(pool.begin(), pool.end(), bytes.begin() + static_cast<std::ptrdiff_t>(poolOffset));
  for (size_t k = 0; k < order.size(); ++k) {
    const CPackageEntry& entry = entries[order[k]];
    const size_t at = entryOffset + kEntrySize * k;
    // The data offset counts from the start of the file, unlike the name offset, and moves on by
    // each entry's size, so data lies in sorted order too.
    PutLE64(&bytes, at + 8, dataOffset);
    PutLE32(&bytes, at + 16, static_cast<uint32_t>(entry.bytes.size()));
    PutLE32(&bytes, at + 20, nameOffsets[order[k]]);
    std::copy(entry.bytes.begin(), entry.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(dataOffset));
    dataOffset += entry.bytes.size();
  }
  return bytes;
}

int WriteBookPackage(const CBookPackage& book, PackageFormat format, const CString& path) {
  std::vector<CPackageEntry> entries;
  // A refused book returns here, before any file is touched.
  if (const int result = MakePackageEntries(book, &entries); result != status::kOk) return result;
  if (format == PackageFormat::kPackFile) return WritePackFile(entries, path) ? status::kOk : status::kFailed;
  if (format == PackageFormat::kEbook && !MakeEbookEntries(&entries)) return status::kFailed;

  // The store is made whole beside the target, then renamed over it.
  const CString partial(path.str() + u".partial");
  if (!WriteEntriesToStore(entries, partial)) {
    ForceDeleteFile(partial);
    return status::kFailed;
  }
  // Until this rename succeeds the target is untouched; on failure only the partial file is
  // removed.
  if (!orvi::GetFileSystem().Rename(ToFsPath(partial), ToFsPath(path), true).ok()) {
    ForceDeleteFile(partial);
    return status::kFailed;
  }
  return status::kOk;
}
