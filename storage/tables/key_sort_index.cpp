/*
 * Ties the in-memory groups to a column and its index stream. Open looks at the header and sizes
 * alone; the first search or change reads the body through Loaded, and those methods return early
 * when it fails. Adds and removes work on the memory and set m_changed, which lets Flush skip a
 * stream that is up to date. Rebuild does without Loaded and takes the keys from the column.
 */
#include "storage/tables/key_sort_index.h"

#include <vector>

#include "platform/byte_order.h"
#include "storage/tables/column_index_file.h"
#include "storage/tables/sorted_index_body.h"
#include "storage/tables/store_table.h"
#include "storage/tables/stream_bytes.h"

namespace {

// Signed 32 bits, so VT_UI4 0xFFFFFFFF and VT_I4 -1 are one key.
int32_t KeyOf(const CVariant& value) { return static_cast<int32_t>(value.GetValueField()); }

}  // namespace

std::unique_ptr<CColumnIndex> CKeySortIndex::Open(CItemStore* store, CVarColumn* column) {
  CSortedIndexStream opened = OpenSortedIndexStream(store, column, [](CStream* stream, int32_t count) {
    if (count == 0) return true;
    uint8_t groups[4];
    if (!ReadExactly(stream, COLUMN_INDEX_HEADER_BYTES, groups, sizeof groups)) return false;
    // Read as signed first so that a negative count shows, then widened, since 12 times a large
    // count would overflow 32 bits. For 3 groups and 4 rows the body needs 4 + 36 + 16 = 56 bytes.
    const int64_t groupCount = static_cast<int32_t>(orvi::LoadLE32(groups));
    return groupCount >= 0 && stream->GetSize() >= COLUMN_INDEX_HEADER_BYTES + 4 + 12 * groupCount + 4 * int64_t{count};
  });
  if (!opened.stream) return nullptr;
  return std::unique_ptr<CColumnIndex>(new CKeySortIndex(column, std::move(opened)));
}

bool CKeySortIndex::Loaded() {
  return Body().Load([this](int32_t count, CRowClaims* claims) {
    CNoFillBytes body;
    return ReadIndexBody(GetStream(), &body) && m_groups.Decode(body, count, claims);
  });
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
  // Tested before anything is discarded, so a refused column keeps its groups.
  if (type != COLUMN_DWORD && type != COLUMN_DATE) return 0;
  Body().Discard();
  CKeySortGroups groups;
  for (const int32_t row : GetColumn()->GetTable()->GetLiveRows()) groups.Add(KeyOfRow(row), row);
  m_groups = std::move(groups);
  // Flush skips unchanged groups, so the mark must come first; if the write fails, it stays for
  // the next Flush.
  m_changed = true;
  return Flush();
}

int CKeySortIndex::RemoveRow(int row) {
  if (!Loaded()) return 0;
  // Should the column's value have changed already, the groups still find the row by their scan. A
  // row that is not filed changes nothing and still gives 1.
  if (m_groups.Remove(KeyOfRow(row), row)) m_changed = true;
  return 1;
}

int CKeySortIndex::AddRow(int row, const CVariant& /*value*/) {
  if (!Loaded()) return 0;
  // The key comes from the column, so the row's value must be stored there before this call.
  m_groups.Add(KeyOfRow(row), row);
  m_changed = true;
  return 1;
}

CIntArray CKeySortIndex::Search(const CVariant& key) {
  return CheckKeyType(key) && Loaded() ? m_groups.Search(KeyOf(key)) : CIntArray();
}

CIntArray CKeySortIndex::SearchRange(RangeOperator lowerOperator, const CVariant& lower, RangeOperator upperOperator,
                                     const CVariant& upper) {
  // A key is checked only where its operator reads it.
  const bool lowerRead = lowerOperator == RangeOperator::kGreater || lowerOperator == RangeOperator::kAtLeast;
  const bool upperRead = upperOperator == RangeOperator::kLess || upperOperator == RangeOperator::kAtMost;
  if ((lowerRead && !CheckKeyType(lower)) || (upperRead && !CheckKeyType(upper)) || !Loaded()) return CIntArray();
  // An unread bound still passes through KeyOf, but its number is ignored for such operators.
  return m_groups.SearchRange(lowerOperator, KeyOf(lower), upperOperator, KeyOf(upper));
}

int CKeySortIndex::GetSortedRows(CIntArray* rows) {
  if (!Loaded()) {
    rows->RemoveAll();
    return 0;
  }
  *rows = m_groups.GetSortedRows();
  return 1;
}

CVariant CKeySortIndex::KeyBefore(const CVariant& value) {
  int32_t key = 0;
  if (!CheckKeyType(value) || !Loaded() || !m_groups.KeyBefore(KeyOf(value), &key)) return value;
  return CVariant::I4(key);
}
