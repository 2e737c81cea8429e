/*
 * Serves lookups from one of two places: the list in the stream, searched page by page while the
 * body is pending, or m_rows once the whole list is in memory. Changes, ranks and the sorted list
 * go through Loaded first, which moves the list from the first place to the second; Rebuild drops
 * the stored list and sorts the live rows instead. Changes stay in memory, marked by m_changed,
 * until Flush writes them.
 */
#include "storage/tables/sort_index.h"

#include <algorithm>
#include <vector>

#include "storage/tables/column_index_file.h"
#include "storage/tables/sorted_index_body.h"
#include "storage/tables/store_table.h"

namespace {

// Picks how m_rows reads values: as integers for DWORD and DATE, as block text for WSTRING and
// XML, otherwise by comparing through the column alone. The lambdas hold the bare column pointer,
// so the column must outlive the index.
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

CSortIndex::CSortIndex(CVarColumn* column, CSortedIndexStream opened)
    : CColumnIndex(column, std::move(opened.stream), std::move(opened.body)),
      m_rows(MakeOrderedRows(column)),
      m_pages(GetStream(), Body().GetCount()) {}

std::unique_ptr<CColumnIndex> CSortIndex::Open(CItemStore* store, CVarColumn* column) {
  CSortedIndexStream opened = OpenSortedIndexStream(store, column, [](CStream* stream, int32_t count) {
    // A list of 10 rows needs a stream of exactly 36 + 40 = 76 bytes.
    return stream->GetSize() == COLUMN_INDEX_HEADER_BYTES + 4 * int64_t{count};
  });
  if (!opened.stream) return nullptr;
  return std::unique_ptr<CColumnIndex>(new CSortIndex(column, std::move(opened)));
}

bool CSortIndex::Loaded() {
  return Body().Load([this](int32_t /*count*/, CRowClaims* claims) {
    std::vector<int32_t> rows;
    if (!m_pages.ReadAll(claims, &rows)) return false;
    // The list now lives in m_rows, so the pages are dropped.
    m_pages = CSortBodyPages(GetStream(), 0);
    m_rows.Assign(std::move(rows));
    // Memory and stream agree at this point, so the next Flush starts at the first later change
    // and not at the top.
    m_rows.MarkUnchanged();
    return true;
  });
}

bool CSortIndex::StoredRowAt(int32_t position, int32_t* row) {
  if (m_pages.RowAt(position, Body().GetClaims(), row)) return true;
  Body().ReportDamage();
  return false;
}

// Binary search over the stored list. With values 1, 3, 3, 5 and key 3, orEqual false gives 1 and
// orEqual true gives 3, so the two calls bound the equal rows as a half-open range. A result equal
// to the count means that no such position exists.
int32_t CSortIndex::FirstStoredNotBelow(const CVariant& key, bool orEqual, int32_t from, bool* missing) {
  int32_t low = from;
  int32_t high = m_pages.GetCount();
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    ++m_storedCompares;
    int32_t row = 0;
    if (!StoredRowAt(middle, &row)) return -1;
    const int order = GetColumn()->CompareWithKey(row, key, missing);
    if (order < 0 || (orEqual && order == 0)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

CIntArray CSortIndex::SearchStored(const CVariant& key) {
  bool missing = false;
  const int32_t first = FirstStoredNotBelow(key, false, 0, &missing);
  // The second search starts at first, since no equal value lies before it.
  const int32_t end = first < 0 ? -1 : FirstStoredNotBelow(key, true, first, &missing);
  CIntArray rows;
  if (end < 0 || missing) return rows;
  for (int32_t at = first; at < end; ++at) {
    int32_t row = 0;
    // The range may cross pages that the binary searches did not visit, so damage can still turn
    // up here; the rows found so far are then dropped.
    if (!StoredRowAt(at, &row)) return CIntArray();
    rows.Add(row);
  }
  return rows;
}

// Finds the first value not below lower and tests it against upper, which is exclusive: values 10,
// 20, 30 hold nothing in 12 to 20, but may in 12 to 21. Damage or an unset value answers true,
// since the range cannot be ruled out.
bool CSortIndex::StoredMayHoldValueIn(const CVariant& lower, const CVariant& upper) {
  bool missing = false;
  const int32_t first = FirstStoredNotBelow(lower, false, 0, &missing);
  if (first < 0 || missing) return true;
  if (first == m_pages.GetCount()) return false;
  int32_t row = 0;
  if (!StoredRowAt(first, &row)) return true;
  return GetColumn()->CompareWithKey(row, upper, &missing) < 0 || missing;
}

int CSortIndex::Flush() {
  // m_changed is set only after the list was loaded or rebuilt, so m_rows is the whole list below.
  if (!m_changed) return 1;
  // The list before the first change is the stream's already: rows added in key order (new
  // books) write only the end of a long list.
  const int32_t count = m_rows.GetCount();
  const int32_t from = std::min(m_rows.GetFirstChange(), count);
  // With 1000 rows and a first change at 998, 8 bytes are written at body offset 3992. On failure
  // both the flag and the change mark stay, so the next Flush tries the same range again.
  if (!WriteIndexStream(GetStream(), count, EncodeSortBody(m_rows, from), 4 * int64_t{from})) return 0;
  m_rows.MarkUnchanged();
  m_changed = false;
  return 1;
}

int CSortIndex::WriteRanks(const CString& column) {
  CStoreTable* table = GetColumn()->GetTable();
  const int target = table->GetColumnNumber(column);
  if (target < 0 || !Loaded()) return 0;
  // A copy: the target column's own index may change under the writes.
  const std::vector<int32_t> rows = m_rows.ToVector();
  int written = 1;
  for (size_t rank = 0; rank < rows.size(); ++rank) {
    // A refused value does not stop the loop; the other rows still get their ranks and the result
    // is 0.
    if (table->SetValue(rows[rank], target, CVariant::UI4(static_cast<uint32_t>(rank))) != 1) written = 0;
  }
  return written;
}

int CSortIndex::Rebuild() {
  const int32_t type = GetColumn()->GetType();
  // Tested before anything is discarded, so a refusal leaves the index as it was.
  if (type == COLUMN_XML || type == COLUMN_IMAGE) return 0;
  Body().Discard();
  m_pages = CSortBodyPages(GetStream(), 0);
  const CIntArray live = GetColumn()->GetTable()->GetLiveRows();
  m_rows.Assign(SortRowsByValue([this](int32_t row) { return GetColumn()->GetValue(row); },
                                std::vector<int32_t>(live.begin(), live.end())));
  m_changed = true;
  return Flush();
}

int CSortIndex::RemoveRow(int row) {
  if (!Loaded()) return 0;
  // The row is looked up by the value the column holds now, so this must run before the cell
  // changes.
  if (m_rows.Remove(row, GetColumn()->GetValue(row))) m_changed = true;
  return 1;
}

int CSortIndex::AddRow(int row, const CVariant& value) {
  if (!Loaded()) return 0;
  if (GetColumn()->GetType() == COLUMN_WSTRING_STORAGE_NONE) {
    // Filed under what the column reads back, the same value RemoveRow will search by later.
    m_rows.Add(row, GetColumn()->GetValue(row));
  } else {
    m_rows.Add(row, value);
  }
  m_changed = true;
  return 1;
}

bool CSortIndex::SearchesStoredList() {
  // A compare over the stored list reads a value, one in memory mostly none: once the lookups
  // have made a compare for every 256 rows, about what reading the whole list costs, it is read.
  if (Body().IsPending() && m_storedCompares >= m_pages.GetCount() / 256) Loaded();
  return Body().IsPending();
}

CIntArray CSortIndex::Search(const CVariant& key) {
  if (!CheckKeyType(key) || IsDamaged()) return CIntArray();
  if (SearchesStoredList()) return SearchStored(key);
  // Damage is tested again because SearchesStoredList may have just read the list and found it.
  return IsDamaged() ? CIntArray() : m_rows.Search(key);
}

bool CSortIndex::MayHoldValueIn(const CVariant& lower, const CVariant& upper) {
  if (!CheckKeyType(lower) || !CheckKeyType(upper) || IsDamaged()) return true;
  if (SearchesStoredList()) return StoredMayHoldValueIn(lower, upper);
  return IsDamaged() || m_rows.MayHoldValueIn(lower, upper);
}

int CSortIndex::GetSortedRows(CIntArray* rows) {
  rows->RemoveAll();
  if (!Loaded()) return 0;
  m_rows.AppendTo(rows);
  return 1;
}
