#include "storage/tables/key_sort_index.h"

#include <vector>

#include "storage/tables/column_index_file.h"
#include "storage/tables/sorted_index_body.h"
#include "storage/tables/sorted_index_open.h"
#include "storage/tables/store_table.h"

namespace {

int32_t KeyOf(const CVariant& value) { return static_cast<int32_t>(value.GetValueField()); }

}  // namespace

std::unique_ptr<CColumnIndex> CKeySortIndex::Open(CItemStore* store, CVarColumn* column) {
  CKeySortGroups groups;
  std::unique_ptr<CStream> stream =
      OpenSortedIndexStream(store, column, [&groups](std::span<const uint8_t> body, int32_t count, CRowClaims* live) {
        return groups.Decode(body, count, live);
      });
  if (!stream) return nullptr;
  std::unique_ptr<CKeySortIndex> index(new CKeySortIndex(column, std::move(stream)));
  index->m_groups = std::move(groups);
  return index;
}

int32_t CKeySortIndex::KeyOfRow(int32_t row) const { return KeyOf(GetColumn()->GetValue(row)); }

int CKeySortIndex::Flush() {
  if (!m_changed) return 1;
  if (!WriteIndexStream(GetStream(), m_groups.GetCount(), m_groups.Encode())) return 0;
  m_changed = false;
  return 1;
}

int CKeySortIndex::Rebuild() {
  const int32_t type = GetColumn()->GetType();
  if (type != COLUMN_DWORD && type != COLUMN_DATE) return 0;
  CKeySortGroups groups;
  for (const int32_t row : GetColumn()->GetTable()->GetLiveRows()) groups.Add(KeyOfRow(row), row);
  m_groups = std::move(groups);
  m_changed = true;
  return Flush();
}

int CKeySortIndex::RemoveRow(int row) {
  if (m_groups.Remove(KeyOfRow(row), row)) m_changed = true;
  return 1;
}

int CKeySortIndex::AddRow(int row, const CVariant& /*value*/) {
  m_groups.Add(KeyOfRow(row), row);
  m_changed = true;
  return 1;
}

CIntArray CKeySortIndex::Search(const CVariant& key) {
  return CheckKeyType(key) ? m_groups.Search(KeyOf(key)) : CIntArray();
}

CIntArray CKeySortIndex::SearchRange(int lowerOperator, const CVariant& lower, int upperOperator,
                                     const CVariant& upper) {
  // A key is checked only where its operator reads it.
  const bool lowerRead = lowerOperator == RANGE_GREATER || lowerOperator == RANGE_AT_LEAST;
  const bool upperRead = upperOperator == RANGE_LESS || upperOperator == RANGE_AT_MOST;
  if ((lowerRead && !CheckKeyType(lower)) || (upperRead && !CheckKeyType(upper))) return CIntArray();
  return m_groups.SearchRange(lowerOperator, KeyOf(lower), upperOperator, KeyOf(upper));
}

int CKeySortIndex::GetSortedRows(CIntArray* rows) {
  *rows = m_groups.GetSortedRows();
  return 1;
}

CVariant CKeySortIndex::KeyBefore(const CVariant& value) {
  int32_t key = 0;
  if (!CheckKeyType(value) || !m_groups.KeyBefore(KeyOf(value), &key)) return value;
  return CVariant::I4(key);
}
