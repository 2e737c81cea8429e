/*
 * Wraps each row's value in keyword tags, hands it to the column's segments and checks what they
 * find against the table. Open must succeed first, because segments that are not open refuse
 * documents. Both searches turn away a query that is not text, then ask the table about each row
 * found, so deletions need no write to the segments.
 */
#include "storage/tables/keyword_index.h"

#include <string_view>

#include "storage/tables/store_table.h"
#include "storage/tables/var_column.h"

using std::literals::operator""sv;

int CKeywordIndex::Open() {
  const CVarColumn* column = GetColumn();
  const CStoreTable* table = column->GetTable();
  if (!table) return 0;
  return m_segments.Open(
      {column->GetItemStore()->GetPath(), table->GetName(), column->GetName(), column->GetDesc().indexType},
      table->GetRowCount());
}

int CKeywordIndex::AddRow(int row, const CVariant& value) {
  m_document.assign(u"<keyword>"sv);
  if (value.GetType() == VT_BSTR) m_document.append(value.GetBstr().view());
  // Added for every value type, so a row without text still gets a document.
  m_document.append(u"</keyword>"sv);
  return m_segments.AddDocument(row, m_document);
}

CIntArray CKeywordIndex::Search(const CVariant& key) {
  CIntArray live;
  if (key.GetType() != VT_BSTR) return live;
  const CStoreTable* table = GetColumn()->GetTable();
  for (const int32_t row : m_segments.SearchRows(key.GetBstr().view())) {
    if (table->IsLiveRow(row)) live.Add(row);
  }
  return live;
}

std::vector<CHitPair> CKeywordIndex::GetHits(const CVariant& query) {
  std::vector<CHitPair> live;
  if (query.GetType() != VT_BSTR) return live;
  const CStoreTable* table = GetColumn()->GetTable();
  for (const CRowCount& found : m_segments.SearchRowPairs(query.GetBstr().view())) {
    if (table->IsLiveRow(found.row)) live.push_back({found.row, found.count});
  }
  return live;
}
