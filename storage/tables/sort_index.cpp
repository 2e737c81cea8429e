#include "storage/tables/sort_index.h"

#include <algorithm>
#include <span>
#include <vector>

#include "storage/tables/column_index_file.h"
#include "storage/tables/sorted_index_body.h"
#include "storage/tables/sorted_index_open.h"
#include "storage/tables/store_table.h"

namespace {

COrderedRows MakeOrderedRows(CVarColumn* column) {
  RowKeyOrder order = [column](int32_t row, const CVariant& key, bool* missing) {
    return column->CompareWithKey(row, key, missing);
  };
  if (column->GetType() == COLUMN_DWORD || column->GetType() == COLUMN_DATE) {
    return COrderedRows(std::move(order), [column](int32_t row, int32_t* value) {
      const CVariant read = column->GetValue(row);
      if (read.GetType() != VT_I4) return false;
      *value = read.GetI4();
      return true;
    });
  }
  if (column->GetType() != COLUMN_WSTRING && column->GetType() != COLUMN_XML) return COrderedRows(std::move(order));
  return COrderedRows(std::move(order),
                      [column](int32_t row, std::u16string* text) { return column->ReadBlockText(row, text); });
}

}  // namespace

CSortIndex::CSortIndex(CVarColumn* column, std::unique_ptr<CStream> stream)
    : CColumnIndex(column, std::move(stream)), m_rows(MakeOrderedRows(column)) {}

std::unique_ptr<CColumnIndex> CSortIndex::Open(CItemStore* store, CVarColumn* column) {
  std::vector<int32_t> rows;
  std::unique_ptr<CStream> stream =
      OpenSortedIndexStream(store, column, [&rows](std::span<const uint8_t> body, int32_t count, CRowClaims* live) {
        return DecodeSortBody(body, count, live, &rows);
      });
  if (!stream) return nullptr;
  std::unique_ptr<CSortIndex> index(new CSortIndex(column, std::move(stream)));
  index->m_rows.Assign(std::move(rows));
  index->m_rows.MarkUnchanged();
  return index;
}

int CSortIndex::Flush() {
  if (!m_changed) return 1;
  const std::vector<int32_t> rows = m_rows.ToVector();
  // The list before the first change is the stream's already: rows added in key order (new
  // books) write only the end of a long list.
  const size_t from = std::min(static_cast<size_t>(m_rows.GetFirstChange()), rows.size());
  const std::span<const int32_t> changed = std::span<const int32_t>(rows).subspan(from);
  if (!WriteIndexStream(GetStream(), static_cast<int32_t>(rows.size()), EncodeSortBody(changed),
                        4 * static_cast<int64_t>(from))) {
    return 0;
  }
  m_rows.MarkUnchanged();
  m_changed = false;
  return 1;
}

int CSortIndex::WriteRanks(const CString& column) {
  CStoreTable* table = GetColumn()->GetTable();
  const int target = table->GetColumnNumber(column);
  if (target < 0) return 0;
  // A copy: the target column's own index may change under the writes.
  const std::vector<int32_t> rows = m_rows.ToVector();
  int written = 1;
  for (size_t rank = 0; rank < rows.size(); ++rank) {
    if (table->SetValue(rows[rank], target, CVariant::UI4(static_cast<uint32_t>(rank))) != 1) written = 0;
  }
  return written;
}

int CSortIndex::Rebuild() {
  const int32_t type = GetColumn()->GetType();
  if (type == COLUMN_XML || type == COLUMN_IMAGE) return 0;
  const CIntArray live = GetColumn()->GetTable()->GetLiveRows();
  m_rows.Assign(SortRowsByValue([this](int32_t row) { return GetColumn()->GetValue(row); },
                                std::vector<int32_t>(live.begin(), live.end())));
  m_changed = true;
  return Flush();
}

int CSortIndex::RemoveRow(int row) {
  if (m_rows.Remove(row, GetColumn()->GetValue(row))) m_changed = true;
  return 1;
}

int CSortIndex::AddRow(int row, const CVariant& value) {
  if (GetColumn()->GetType() == COLUMN_WSTRING_STORAGE_NONE) {
    m_rows.Add(row, GetColumn()->GetValue(row));
  } else {
    m_rows.Add(row, value);
  }
  m_changed = true;
  return 1;
}

CIntArray CSortIndex::Search(const CVariant& key) { return CheckKeyType(key) ? m_rows.Search(key) : CIntArray(); }

bool CSortIndex::MayHoldValueIn(const CVariant& lower, const CVariant& upper) {
  return !CheckKeyType(lower) || !CheckKeyType(upper) || m_rows.MayHoldValueIn(lower, upper);
}

int CSortIndex::GetSortedRows(CIntArray* rows) {
  rows->RemoveAll();
  m_rows.AppendTo(rows);
  return 1;
}
