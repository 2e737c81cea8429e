/*
 * Keeps a column's rows in hash buckets, each an ordered list that asks the column for a row's
 * value when it compares. Searches and row changes first go through Loaded, which reads the stored
 * body once, and then BucketOf picks the one list concerned. Changes stay in memory, marked by
 * m_changed, until Flush encodes all the buckets together.
 */
#include "storage/tables/hash_sort_index.h"

#include <utility>

#include "storage/tables/column_index_file.h"
#include "storage/tables/hash_key_bucket.h"
#include "storage/tables/sorted_index_body.h"
#include "storage/tables/store_table.h"

CHashSortIndex::CHashSortIndex(CVarColumn* column, CSortedIndexStream opened)
    : CColumnIndex(column, std::move(opened.stream), std::move(opened.body)) {
  m_buckets.reserve(HASH_SORT_BUCKETS);
  for (int32_t i = 0; i < HASH_SORT_BUCKETS; ++i) {
    // The lambda keeps the bare column pointer, so the column must outlive the index.
    m_buckets.emplace_back([column](int32_t row, const CVariant& key, bool* missing) {
      return column->CompareWithKey(row, key, missing);
    });
  }
}

std::unique_ptr<CColumnIndex> CHashSortIndex::Open(CItemStore* store, CVarColumn* column) {
  CSortedIndexStream opened = OpenSortedIndexStream(store, column, [](CStream* stream, int32_t count) {
    // The rows start at byte 1252: 40 bytes up to the bucket table, then 12 for each of 101
    // buckets. Three rows thus need at least 1264 bytes; an index without rows may lack the table.
    constexpr int64_t kRowsAt = COLUMN_INDEX_HEADER_BYTES + 4 + 12 * int64_t{HASH_SORT_BUCKETS};
    return count == 0 || stream->GetSize() >= kRowsAt + 4 * int64_t{count};
  });
  if (!opened.stream) return nullptr;
  return std::unique_ptr<CColumnIndex>(new CHashSortIndex(column, std::move(opened)));
}

bool CHashSortIndex::Loaded() {
  return Body().Load([this](int32_t count, CRowClaims* claims) {
    CNoFillBytes body;
    std::vector<std::vector<int32_t>> lists;
    if (!ReadIndexBody(GetStream(), &body) || !DecodeHashSortBody(body, count, claims, HASH_SORT_BUCKETS, &lists)) {
      return false;
    }
    // The lists move into the buckets only after the whole body was decoded, so a damaged one
    // leaves no bucket half filled.
    for (size_t bucket = 0; bucket < lists.size(); ++bucket) m_buckets[bucket].Assign(std::move(lists[bucket]));
    return true;
  });
}

COrderedRows& CHashSortIndex::BucketOf(const CVariant& value) {
  return m_buckets[static_cast<size_t>(HashKeyBucket(value, HASH_SORT_BUCKETS))];
}

int CHashSortIndex::Flush() {
  if (!m_changed) return 1;
  std::vector<std::vector<int32_t>> lists;
  int32_t count = 0;
  for (const COrderedRows& bucket : m_buckets) {
    lists.push_back(bucket.ToVector());
    count += bucket.GetCount();
  }
  if (!WriteIndexStream(GetStream(), count, EncodeHashSortBody(lists))) return 0;
  // Cleared only after a successful write, so a failed flush is tried again by the next one.
  m_changed = false;
  return 1;
}

int CHashSortIndex::Rebuild() {
  const int32_t type = GetColumn()->GetType();
  // Refused before Discard, so the index of such a column keeps its state.
  if (type == COLUMN_XML || type == COLUMN_IMAGE) return 0;
  Body().Discard();
  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(HASH_SORT_BUCKETS));
  const RowValueReader read = [this](int32_t row) { return GetColumn()->GetValue(row); };
  for (const int32_t row : GetColumn()->GetTable()->GetLiveRows()) {
    lists[static_cast<size_t>(HashKeyBucket(read(row), HASH_SORT_BUCKETS))].push_back(row);
  }
  for (size_t bucket = 0; bucket < lists.size(); ++bucket) {
    m_buckets[bucket].Assign(SortRowsByValue(read, lists[bucket]));
  }
  m_changed = true;
  return Flush();
}

int CHashSortIndex::RemoveRow(int row) {
  if (!Loaded()) return 0;
  // The bucket follows from the value the column holds now, so the row must be removed before its
  // cell is overwritten.
  const CVariant value = GetColumn()->GetValue(row);
  if (BucketOf(value).Remove(row, value)) {
    m_changed = true;
    return 1;
  }
  // Filed under another bucket (a stream written from other values): look everywhere.
  for (COrderedRows& bucket : m_buckets) {
    if (bucket.Remove(row, value)) {
      m_changed = true;
      break;
    }
  }
  return 1;
}

int CHashSortIndex::AddRow(int row, const CVariant& /*value*/) {
  if (!Loaded()) return 0;
  const CVariant value = GetColumn()->GetValue(row);
  BucketOf(value).Add(row, value);
  m_changed = true;
  return 1;
}

CIntArray CHashSortIndex::Search(const CVariant& key) {
  // The key's type is checked first, so a key that does not fit never causes the body to be read.
  return CheckKeyType(key) && Loaded() ? BucketOf(key).Search(key) : CIntArray();
}
