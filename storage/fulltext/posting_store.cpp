/*
 * Keeps one growing byte list per key, with an entry array and hash chains in memory and the list
 * bytes behind virtual back-end calls. Public members take the lock and hand over to the Locked
 * functions, which expect it held. Add and CutList change a list through the back end and drop the
 * decoded views; GetListView decodes lists again on demand. Flush first extends the skip tables,
 * which are ordinary entries under shifted keys, and then has the back end store everything. Until
 * an Open succeeds, changes are refused and lookups find nothing.
 */
#include "storage/fulltext/posting_store.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <limits>

#include "platform/byte_order.h"
#include "storage/fulltext/posting_list_view.h"
#include "storage/fulltext/term_cursor.h"
#include "storage/fulltext/varint.h"

using orvi::AppendLE32;
using orvi::LoadLE32;

namespace {

constexpr int kPairBytes = 8;
// The bytes of list views a store keeps at least room for, whatever the size of its lists.
constexpr int64_t kMinViewCapBytes = int64_t{64} << 20;

int32_t Load32(const uint8_t* p) { return static_cast<int32_t>(LoadLE32(p)); }

// Widened to 64 bits first because the absolute value of the smallest int32 does not fit in 32.
// Keys 5 and -5 share bucket 5, so lookups compare the whole key.
int BucketOf(int32_t key) { return static_cast<int>(std::llabs(int64_t{key}) % CPostingStore::kHashBuckets); }

CSkipPair LoadPair(const uint8_t* p) { return {Load32(p), Load32(p + 4)}; }

}  // namespace

std::vector<uint8_t> EncodePostingHeader(const CPostingStoreHeader& header) {
  std::vector<uint8_t> bytes;
  bytes.reserve(POSTING_HEADER_BYTES);
  // The order is the stored layout, ten fields of four bytes, and DecodePostingHeader reads the
  // same offsets.
  for (uint32_t field : {POSTING_STORE_MAGIC, static_cast<uint32_t>(header.count),
                         static_cast<uint32_t>(header.pageItem), static_cast<uint32_t>(header.entriesUnit),
                         static_cast<uint32_t>(header.entriesBytes), static_cast<uint32_t>(header.entriesCapacity),
                         static_cast<uint32_t>(header.freeListUnit), static_cast<uint32_t>(header.freeListBytes),
                         static_cast<uint32_t>(header.freeListCapacity), static_cast<uint32_t>(header.endUnit)}) {
    AppendLE32(&bytes, field);
  }
  return bytes;
}

bool DecodePostingHeader(const uint8_t* bytes, size_t length, CPostingStoreHeader* header) {
  // The length is tested first, so a short buffer is not read. Apart from the magic and the count,
  // fields pass through unchecked.
  if (length < POSTING_HEADER_BYTES || LoadLE32(bytes) != POSTING_STORE_MAGIC || Load32(bytes + 4) < 0) return false;
  *header = {Load32(bytes + 4),  Load32(bytes + 8),  Load32(bytes + 12), Load32(bytes + 16), Load32(bytes + 20),
             Load32(bytes + 24), Load32(bytes + 28), Load32(bytes + 32), Load32(bytes + 36)};
  return true;
}

CPostingStore::CPostingStore() {
  CMutexLock lock(m_mutex);
  m_bucketHeads.assign(kHashBuckets, -1);
}

CPostingStore::~CPostingStore() = default;

void CPostingStore::ClearLocked() {
  m_open = false;
  m_readStatus = StoreStatus();
  m_itemId = -1;
  m_termSource = nullptr;
  m_header = {};
  ClearEntriesLocked();
  DropViewsLocked();
}

void CPostingStore::ClearEntriesLocked() {
  m_entries.clear();
  m_nextInBucket.clear();
  m_listBytes = 0;
  // Refilled and not cleared: the vector must keep kHashBuckets elements, as BucketOf's result
  // indexes it directly.
  std::fill(m_bucketHeads.begin(), m_bucketHeads.end(), -1);
}

void CPostingStore::DropViewsLocked() {
  m_views.clear();
  m_viewBytes = 0;
  // Raised even when no view is kept, since a reader may be decoding old bytes outside the lock at
  // this moment.
  ++m_viewGeneration;
}

int CPostingStore::Open(CItemStore* store, CTermSource* source, int itemId, const CString& path) {
  CMutexLock lock(m_mutex);
  // The previous store is closed before the arguments are looked at, so even an Open with a null
  // source ends it.
  CloseStorage();
  ClearLocked();
  if (!source) return 0;
  if (!OpenStorage(store, itemId, path)) {
    // A failing OpenStorage may already have loaded entries, so both halves are reset again.
    CloseStorage();
    ClearLocked();
    return 0;
  }
  m_termSource = source;
  m_itemId = itemId;
  m_open = true;
  return 1;
}

// The caller vouches for count × 20 readable bytes and a count that is not negative.
bool CPostingStore::LoadEntries(const uint8_t* bytes, int32_t count) {
  ClearEntriesLocked();
  m_entries.reserve(static_cast<size_t>(count));
  m_nextInBucket.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes + static_cast<size_t>(i) * POSTING_ENTRY_BYTES;
    const CPostingEntry entry{Load32(p), Load32(p + 4), Load32(p + 8), Load32(p + 12), Load32(p + 16)};
    // The entries taken so far are already linked, so this lookup finds a repeated key. Lookups
    // stop at the first match, so a second entry of the same key would hide the first.
    if (entry.size < 0 || entry.capacity < 0 || IndexOfLocked(entry.key) >= 0) {
      ClearEntriesLocked();
      return false;
    }
    // The entry goes in before it is linked, because LinkEntryLocked reads its key from m_entries.
    m_entries.push_back(entry);
    LinkEntryLocked(i);
    m_listBytes += entry.size;
  }
  return true;
}

std::vector<uint8_t> CPostingStore::EntryBytes() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(m_entries.size() * POSTING_ENTRY_BYTES);
  for (const CPostingEntry& entry : m_entries) {
    for (int32_t field : {entry.key, entry.value, entry.location, entry.size, entry.capacity}) {
      AppendLE32(&bytes, static_cast<uint32_t>(field));
    }
  }
  return bytes;
}

// Follows the bucket's chain from the newest entry to the oldest. Keys 7 and 9998 both fall in
// bucket 7, as 9998 mod 9991 is 7, and the key comparison tells them apart.
int CPostingStore::IndexOfLocked(int32_t key) const {
  for (int32_t index = m_bucketHeads[static_cast<size_t>(BucketOf(key))]; index >= 0;
       index = m_nextInBucket[static_cast<size_t>(index)]) {
    if (m_entries[static_cast<size_t>(index)].key == key) return index;
  }
  return -1;
}

void CPostingStore::LinkEntryLocked(int32_t index) {
  assert(static_cast<size_t>(index) == m_nextInBucket.size() && static_cast<size_t>(index) + 1 == m_entries.size());
  int32_t& head = m_bucketHeads[static_cast<size_t>(BucketOf(m_entries[static_cast<size_t>(index)].key))];
  // The former head becomes the new entry's successor: with key 7 at index 0 and key 9998 at index
  // 1, the head is 1, its next is 0, and 0's next is -1.
  m_nextInBucket.push_back(head);
  head = index;
}

// May enlarge m_entries, which invalidates references into it; callers keep the index or a copy
// across this call.
int CPostingStore::FindOrAddEntryLocked(int32_t key) {
  const int found = IndexOfLocked(key);
  if (found >= 0) return found;
  const int index = static_cast<int>(m_entries.size());
  m_entries.push_back({key, 0, -1, 0, 0});
  LinkEntryLocked(index);
  return index;
}

bool CPostingStore::AppendLocked(int index, const uint8_t* bytes, int32_t n) {
  CPostingEntry& entry = m_entries[static_cast<size_t>(index)];
  // Subtracting keeps the test itself from overflowing; n is not negative here.
  if (entry.size > std::numeric_limits<int32_t>::max() - n) return false;
  DropViewsLocked();
  if (!AppendData(&entry, bytes, n)) return false;
  // The size is raised after the write because AppendData places the new bytes at the old size.
  entry.size += n;
  m_listBytes += n;
  return true;
}

int CPostingStore::Add(int32_t key, int32_t value, const uint8_t* bytes, int32_t n) {
  CMutexLock lock(m_mutex);
  if (!m_open || n < 0 || (n > 0 && !bytes)) return 0;
  const int index = FindOrAddEntryLocked(key);
  // The value changes after the bytes are stored, so a failed append leaves the old last position
  // with the old list. An n of 0 skips the append, and the views stay valid.
  if (n > 0 && !AppendLocked(index, bytes, n)) return 0;
  m_entries[static_cast<size_t>(index)].value = value;
  return 1;
}

bool CPostingStore::CutLocked(int index, int32_t size, int32_t value) {
  CPostingEntry& entry = m_entries[static_cast<size_t>(index)];
  if (size < 0 || size > entry.size) return false;
  // The back end is asked just for a real shortening; an equal size sets the value and leaves the
  // views.
  if (size < entry.size) {
    DropViewsLocked();
    if (!CutData(&entry, size)) return false;
    // Taken off the total before entry.size is overwritten, as the difference needs the old size.
    m_listBytes -= entry.size - size;
    entry.size = size;
  }
  entry.value = value;
  return true;
}

int CPostingStore::CutList(int32_t key, int32_t size, int32_t value) {
  CMutexLock lock(m_mutex);
  const int index = m_open ? IndexOfLocked(key) : -1;
  if (index < 0 || !CutLocked(index, size, value)) return 0;
  // The limit test comes before the sum, which could overflow for the largest keys.
  const int tableIndex = key < SKIP_TABLE_KEY_LIMIT ? IndexOfLocked(key + SKIP_TABLE_KEY_OFFSET) : -1;
  if (tableIndex < 0) return 1;
  // Pairs stand at ascending offsets: keep those that still lie inside the list.
  const CPostingEntry table = m_entries[static_cast<size_t>(tableIndex)];
  std::vector<uint8_t> bytes;
  if (table.size > 0 && !ReadAllLocked(table, &bytes)) return 0;
  // Counts bytes and moves in whole pairs. With pairs at offsets 256, 513 and 768 and a cut to
  // 600, it stops at 16, keeping two pairs; a pair exactly at the cut stays.
  int32_t kept = 0;
  while (kept + kPairBytes <= table.size && LoadPair(bytes.data() + kept).offset <= size) kept += kPairBytes;
  return CutLocked(tableIndex, kept, table.value) ? 1 : 0;
}

// Answers false for an empty entry too, without recording a failure, so callers that accept empty
// lists test the size before calling.
bool CPostingStore::ReadAllLocked(const CPostingEntry& entry, std::vector<uint8_t>* data) {
  data->assign(static_cast<size_t>(entry.size), 0);
  if (entry.size > 0 && ReadData(entry, 0, data->data())) return true;
  data->clear();
  if (entry.size > 0) {
    m_readStatus.Keep(FailureBelow(StorageStatus(), StoreStatusKind::kDamaged, u"list bytes cannot be read whole"));
  }
  return false;
}

StoreStatus CPostingStore::PostingReadStatus() {
  CMutexLock lock(m_mutex);
  return m_readStatus;
}

StoreStatus CPostingStore::BackEndStatus() {
  CMutexLock lock(m_mutex);
  return StorageStatus();
}

bool CPostingStore::GetEntryData(int index, std::vector<uint8_t>* data) {
  CMutexLock lock(m_mutex);
  data->clear();
  if (!m_open || index < 0 || static_cast<size_t>(index) >= m_entries.size()) return false;
  return ReadAllLocked(m_entries[static_cast<size_t>(index)], data);
}

// Works in two locked stages with the decoding between them: the first copies the list's bytes,
// the second decides whether the finished view may be kept.
std::shared_ptr<const CPostingListView> CPostingStore::GetListView(int index) {
  const size_t at = static_cast<size_t>(index);
  std::vector<uint8_t> bytes;
  uint64_t generation = 0;
  {
    CMutexLock lock(m_mutex);
    if (!m_open || index < 0 || at >= m_entries.size()) return nullptr;
    if (at < m_views.size() && m_views[at]) return m_views[at];
    const CPostingEntry& entry = m_entries[at];
    if (entry.size > 0 && !ReadAllLocked(entry, &bytes)) return nullptr;
    // Copied under the same lock as the bytes, so the number belongs to exactly this state of the
    // list.
    generation = m_viewGeneration;
  }
  // Decoding a long list takes a while: writers and other readers go on meanwhile.
  std::shared_ptr<const CPostingListView> view = MakePostingListView(bytes);
  CMutexLock lock(m_mutex);
  // Views dropped meanwhile (a list changed, the store reopened): this one is of the list as it
  // was read, handed out but not kept.
  if (generation != m_viewGeneration) return view;
  // Another reader kept one meanwhile.
  if (at < m_views.size() && m_views[at]) return m_views[at];
  const size_t viewBytes = (view->positions.size() + view->directory.size()) * sizeof(int32_t) +
                           view->bitmap.size() * sizeof(uint64_t);
  // Dropping also raises the generation, so views being decoded by other readers at this moment
  // are handed out without being kept. Views already handed out live on through their shared
  // pointers.
  if (m_viewBytes + viewBytes > ViewCapLocked()) DropViewsLocked();
  // The array may be empty after a drop, or shorter than the entries when an Add of 0 bytes made a
  // new one.
  if (m_views.size() <= at) m_views.resize(m_entries.size());
  m_views[at] = view;
  m_viewBytes += viewBytes;
  return view;
}

// With 100 MiB of lists the cap is 64 MiB; with 200 MiB it is 100 MiB.
size_t CPostingStore::ViewCapLocked() const {
  // A list's view takes at most 8 bytes for each of its bytes (4 for the array, at most as many
  // for the bitmap): half the lists' bytes keeps the views of the lists a query of a few terms
  // reads, the most frequent characters' included, where a fixed cap would drop them all at
  // every run once one list outgrows it.
  return static_cast<size_t>(std::max(kMinViewCapBytes, m_listBytes / 2));
}

// Decodes the list from the last stored pair to its end and adds a pair at the first varint
// boundary at or past each multiple of 256 bytes. The new pairs are collected and appended in one
// go, so a failed read leaves the stored table as it was.
bool CPostingStore::ExtendSkipTableLocked(int index) {
  // A copy, because the next call may add the table's entry and move the array.
  const CPostingEntry list = m_entries[static_cast<size_t>(index)];
  const int tableIndex = FindOrAddEntryLocked(list.key + SKIP_TABLE_KEY_OFFSET);
  const CPostingEntry table = m_entries[static_cast<size_t>(tableIndex)];
  const int64_t pairs = table.size / kPairBytes;
  // A list of 131100 bytes is due 512 pairs; with those stored there is nothing to read.
  if (pairs >= list.size / SKIP_PAIR_STRIDE) return true;
  // Resume at the last pair: everything before it has been decoded by an earlier build.
  CSkipPair resume;
  if (pairs > 0) {
    uint8_t last[kPairBytes];
    if (!ReadData(table, table.size - kPairBytes, last)) return false;
    resume = LoadPair(last);
    // A table that does not fit its list is damage; cursors ignore it, and it is not extended.
    if (table.size % kPairBytes != 0 || resume.offset < 0 || resume.offset > list.size) return true;
  }
  std::vector<uint8_t> data(static_cast<size_t>(list.size - resume.offset));
  if (!data.empty() && !ReadData(list, resume.offset, data.data())) return false;
  std::vector<uint8_t> added;
  int64_t position = resume.position;
  // Counted from the number of pairs, not from the last offset, so boundaries that fall late do
  // not shift the later ones. If a varint ends at 257, the pair records 257 and the next is still
  // due at 512.
  int64_t next = (pairs + 1) * SKIP_PAIR_STRIDE;
  for (size_t at = 0; at < data.size();) {
    uint32_t delta = 0;
    const int length = ReadVarint(data.data() + at, data.size() - at, &delta);
    if (length == 0) break;  // damage ends the list for skipping as it does for cursors
    // Deltas add to the resumed pair's position, which keeps positions absolute although decoding
    // starts inside the list. The sum is 64 bits wide so that passing the int32 range is noticed.
    position += delta;
    if (position > std::numeric_limits<int32_t>::max()) break;
    at += static_cast<size_t>(length);
    const int64_t offset = resume.offset + static_cast<int64_t>(at);
    if (offset >= next) {
      AppendLE32(&added, static_cast<uint32_t>(position));
      AppendLE32(&added, static_cast<uint32_t>(offset));
      next += SKIP_PAIR_STRIDE;
    }
  }
  return added.empty() || AppendLocked(tableIndex, added.data(), static_cast<int32_t>(added.size()));
}

bool CPostingStore::BuildSkipTablesLocked() {
  bool sound = true;
  // Tables made here are entries too; they are never long lists of a key below the limit.
  const size_t count = m_entries.size();
  for (size_t i = 0; i < count; ++i) {
    const CPostingEntry& entry = m_entries[i];
    // This is the last use of the reference in the round: extending may enlarge m_entries and
    // leave it dangling. After a failure the loop goes on, so one unreadable list does not hold
    // back the tables of the others.
    if (entry.size > SKIP_TABLE_MIN_LIST_BYTES && entry.key < SKIP_TABLE_KEY_LIMIT &&
        !ExtendSkipTableLocked(static_cast<int>(i))) {
      sound = false;
    }
  }
  return sound;
}

int CPostingStore::BuildSkipTables() {
  CMutexLock lock(m_mutex);
  return m_open && BuildSkipTablesLocked() ? 1 : 0;
}

int CPostingStore::Flush() {
  CMutexLock lock(m_mutex);
  if (!m_open) return 0;
  // Built first, since it can add entries and bytes that FlushStorage then has to write.
  const bool built = BuildSkipTablesLocked();
  // FlushStorage stands on the left so that it runs even when a table failed; the lists are still
  // stored, and the result reports the failure.
  return FlushStorage() && built ? 1 : 0;
}

std::vector<CSkipPair> CPostingStore::GetSkipTable(int32_t key) {
  CMutexLock lock(m_mutex);
  if (!m_open || key >= SKIP_TABLE_KEY_LIMIT) return {};
  const int listIndex = IndexOfLocked(key);
  const int tableIndex = IndexOfLocked(key + SKIP_TABLE_KEY_OFFSET);
  if (listIndex < 0 || tableIndex < 0) return {};
  const CPostingEntry& table = m_entries[static_cast<size_t>(tableIndex)];
  std::vector<uint8_t> bytes;
  // An empty table ends here as well, as ReadAllLocked answers false for it.
  if (table.size % kPairBytes != 0 || !ReadAllLocked(table, &bytes)) return {};
  const int32_t listSize = m_entries[static_cast<size_t>(listIndex)].size;
  std::vector<CSkipPair> pairs;
  pairs.reserve(bytes.size() / kPairBytes);
  for (size_t at = 0; at < bytes.size(); at += kPairBytes) {
    const CSkipPair pair = LoadPair(bytes.data() + at);
    // The first pair is compared with the list's start, so its offset must be above 0. Offsets
    // must rise strictly, while positions may repeat, as a delta can be 0. One bad pair rejects
    // the whole table.
    const CSkipPair before = pairs.empty() ? CSkipPair{0, 0} : pairs.back();
    if (pair.offset <= before.offset || pair.offset > listSize || pair.position < before.position) return {};
    pairs.push_back(pair);
  }
  return pairs;
}

int CPostingStore::IndexOf(int32_t key) {
  CMutexLock lock(m_mutex);
  return IndexOfLocked(key);
}

// GetEntry takes the lock itself, and its default entry gives the size 0 for a bad index.
int32_t CPostingStore::GetEntrySize(int index) { return GetEntry(index).size; }

int32_t CPostingStore::GetEntryValue(int32_t key) {
  CMutexLock lock(m_mutex);
  const int index = IndexOfLocked(key);
  // A stored value can be 0 too; IndexOf tells such an entry from a missing one.
  return index >= 0 ? m_entries[static_cast<size_t>(index)].value : 0;
}

int32_t CPostingStore::GetTermSize(int32_t key) {
  CMutexLock lock(m_mutex);
  const int index = IndexOfLocked(key);
  return index >= 0 ? m_entries[static_cast<size_t>(index)].size : 0;
}

int CPostingStore::GetEntryCount() {
  CMutexLock lock(m_mutex);
  return static_cast<int>(m_entries.size());
}

CPostingEntry CPostingStore::GetEntry(int index) {
  CMutexLock lock(m_mutex);
  if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return {};
  return m_entries[static_cast<size_t>(index)];
}

int CPostingStore::GetItemId() {
  CMutexLock lock(m_mutex);
  return m_itemId;
}

std::unique_ptr<CTermCursor> CPostingStore::NewCursor(int32_t key) {
  CMutexLock lock(m_mutex);
  // Exhausted cursors answer the end marker plus 1, which must stay an int32.
  const int32_t endMarker =
      m_termSource ? std::min(m_termSource->GetEndPosition(), std::numeric_limits<int32_t>::max() - 1) : 0;
  const int index = m_open ? IndexOfLocked(key) : -1;
  if (index < 0) return std::make_unique<CTermCursor>(nullptr, -1, key, endMarker, 0);
  // Index and size are read under one lock, so the cursor starts with a pair that belongs
  // together.
  return std::make_unique<CTermCursor>(this, index, key, endMarker, m_entries[static_cast<size_t>(index)].size);
}
