#include "storage/tables/store_record.h"

#include <algorithm>
#include <utility>

#include "common/error_log.h"
#include "storage/tables/column_value.h"
#include "storage/tables/store_table.h"

namespace {

const CVariant kUnset;

}  // namespace

CStoreRecord::CStoreRecord(CStoreTable* table)
    : m_table(table),
      m_fields(static_cast<size_t>(table->GetColumnCount())),
      m_set(static_cast<size_t>(table->GetColumnCount()), false) {}

int CStoreRecord::GetColumnNumber(const CString& name) const { return m_table->GetColumnNumber(name); }

bool CStoreRecord::MaySet(int column, const CVariant& value) const {
  if (column < 0 || column >= GetFieldCount()) {
    CErrorLog::GetInstance()->Fatal(u"字段不正确--%d", column);
    return false;
  }
  if (m_set[static_cast<size_t>(column)]) {
    CErrorLog::GetInstance()->Fatal(u"字段已被加入--%d", column);
    return false;
  }
  return IsAcceptedFieldValue(m_table->GetColumn(column)->GetType(), value);
}

int CStoreRecord::SetFieldAt(int column, CVariant&& value) {
  if (!MaySet(column, value)) return 0;
  m_fields[static_cast<size_t>(column)] = std::move(value);
  m_set[static_cast<size_t>(column)] = true;
  return 1;
}

int CStoreRecord::SetFieldAt(int column, const CVariant& value) { return SetFieldAt(column, CVariant(value)); }

int CStoreRecord::SetField(const CString& name, CVariant value) {
  const int column = GetColumnNumber(name);
  return column < 0 ? 0 : SetFieldAt(column, std::move(value));
}

const CVariant& CStoreRecord::GetField(int column) const {
  return column >= 0 && column < GetFieldCount() ? m_fields[static_cast<size_t>(column)] : kUnset;
}

void CStoreRecord::Clear() {
  for (CVariant& field : m_fields) {
    if (!field.IsEmpty()) field.Clear();
  }
  std::fill(m_set.begin(), m_set.end(), false);
}

CString CStoreRecord::TakeText(int column) {
  return column >= 0 && column < GetFieldCount() ? m_fields[static_cast<size_t>(column)].TakeBstr() : CString();
}

bool CStoreRecord::IsComplete() const {
  for (const int column : m_table->GetColumnsToSet()) {
    if (IsUnsetValue(GetField(column))) return false;
  }
  return true;
}
