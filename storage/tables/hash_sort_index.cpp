#include "storage/tables/hash_sort_index.h"

#include <utility>

#include "storage/tables/column_index_file.h"
#include "storage/tables/hash_key_bucket.h"
#include "storage/tables/sorted_index_body.h"
#include "storage/tables/sorted_index_open.h"
#include "storage/tables/store_table.h"

CHashSortIndex::CHashSortIndex(CVarColumn* column, std::unique_ptr<CStream> stream)
    : CColumnIndex(column, std::move(stream)) {
  m_buckets.reserve(HASH_SORT_BUCKETS);
  for (int32_t i = 0; i < HASH_SORT_BUCKETS; ++i) {
    m_buckets.emplace_back([column](int32_t row, const CVariant& key, bool* missing) {
      return column->CompareWithKey(row, key, missing);
    });
  }
}

std::unique_ptr<CColumnIndex> CHashSortIndex::Open(CItemStore* store, CVarColumn* column) {
  std::vector<std::vector<int32_t>> lists;
  std::unique_ptr<CStream> stream =
      OpenSortedIndexStream(store, column, [&lists](std::span<const uint8_t> body, int32_t count, CRowClaims* live) {
        return DecodeHashSortBody(body, count, live, HASH_SORT_BUCKETS, &lists);
      });
  if (!stream) return nullptr;
  std::unique_ptr<CHashSortIndex> index(new CHashSortIndex(column, std::move(stream)));
  for (size_t bucket = 0; bucket < lists.size(); ++bucket) index->m_buckets[bucket].Assign(std::move(lists[bucket]));
  return index;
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
  m_changed = false;
  return 1;
}

int CHashSortIndex::Rebuild() {
  const int32_t type = GetColumn()->GetType();
  if (type == COLUMN_XML || type == COLUMN_IMAGE) return 0;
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
  const CVariant value = GetColumn()->GetValue(row);
  BucketOf(value).Add(row, value);
  m_changed = true;
  return 1;
}

CIntArray CHashSortIndex::Search(const CVariant& key) {
  return CheckKeyType(key) ? BucketOf(key).Search(key) : CIntArray();
}
