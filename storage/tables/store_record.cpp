/*
 * Collects and checks the values of one row before a table takes it. The constructor reads the
 * column types from the table once; after that each set passes MaySet, stores its value in
 * m_fields and marks the same position in m_columns. Clear resets both without resizing them, so
 * one record can serve row after row.
 */
#include "storage/tables/store_record.h"

#include <utility>

#include "common/error_log.h"
#include "storage/tables/column_value.h"
#include "storage/tables/store_table.h"

CStoreRecord::CStoreRecord(CStoreTable* table)
    : m_table(table), m_fields(static_cast<size_t>(table->GetColumnCount())) {
  m_columns.resize(m_fields.size());
  for (size_t column = 0; column < m_columns.size(); ++column) {
    ColumnState& state = m_columns[column];
    state.type = table->GetColumn(static_cast<int>(column))->GetType();
    state.takesText = IsAcceptedFieldValue(state.type, CVariant::Bstr(CString()));
  }
}

int CStoreRecord::GetColumnNumber(const CString& name) const { return m_table->GetColumnNumber(name); }

bool CStoreRecord::MaySet(int column, const CVariant& value) const {
  if (column < 0 || column >= GetFieldCount()) {
    CErrorLog::GetInstance()->Fatal(u"字段不正确--%d", column);
    return false;
  }
  const ColumnState& state = m_columns[static_cast<size_t>(column)];
  if (state.set) {
    CErrorLog::GetInstance()->Fatal(u"字段已被加入--%d", column);
    return false;
  }
  // The answer for texts was worked out in the constructor, so a text costs no further check;
  // other values are checked one by one.
  return value.GetType() == VT_BSTR ? state.takesText : IsAcceptedFieldValue(state.type, value);
}

int CStoreRecord::SetFieldAt(int column, CVariant&& value) {
  // A refused value has not been moved from yet, so the caller still holds it intact.
  if (!MaySet(column, value)) return 0;
  m_fields[static_cast<size_t>(column)] = std::move(value);
  m_columns[static_cast<size_t>(column)].set = true;
  m_anySet = true;
  return 1;
}

int CStoreRecord::SetFieldAt(int column, const CVariant& value) { return SetFieldAt(column, CVariant(value)); }

int CStoreRecord::SetField(const CString& name, CVariant value) {
  const int column = GetColumnNumber(name);
  return column < 0 ? 0 : SetFieldAt(column, std::move(value));
}

void CStoreRecord::Clear() {
  // A record is mostly cleared twice between rows: after its row is added and before the next.
  if (!m_anySet) return;
  m_anySet = false;
  for (CVariant& field : m_fields) {
    if (!field.IsEmpty()) field.Clear();
  }
  for (ColumnState& state : m_columns) state.set = false;
}

bool CStoreRecord::IsComplete() const {
  for (const int column : m_table->GetColumnsToSet()) {
    // Looks at the values and not at the set flags: a field set to VT_NULL still counts as
    // missing.
    if (IsUnsetValue(GetField(column))) return false;
  }
  return true;
}
