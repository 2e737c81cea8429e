// CStoreRecord: a new row being assembled, one value per column of its table, each set at most
// once. VT_EMPTY (and VT_NULL) mean "not set". One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "platform/variant.h"

class CStoreTable;

class CStoreRecord {
 public:
  // A record of table's columns, all unset. table is borrowed and must stay open while the
  // record is used.
  explicit CStoreRecord(CStoreTable* table);

  CStoreTable* GetTable() const { return m_table; }
  // The table's GetColumnNumber.
  int GetColumnNumber(const CString& name) const;
  // Sets the field of a column. 1; 0 for a column out of range ("字段不正确--%d"), a field set
  // before ("字段已被加入--%d") or a value the column does not take (IsAcceptedFieldValue).
  int SetFieldAt(int column, CVariant&& value);
  int SetFieldAt(int column, const CVariant& value);
  // SetFieldAt of the named column; 0 when the name is not a column.
  int SetField(const CString& name, CVariant value);
  // The field's value; VT_EMPTY when unset or out of range.
  const CVariant& GetField(int column) const {
    static const CVariant kUnset;
    return static_cast<size_t>(column) < m_fields.size() ? m_fields[static_cast<size_t>(column)] : kUnset;
  }
  int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
  // True when every column a new record must set (MustBeSetInRecord) holds a value that is
  // neither VT_EMPTY nor VT_NULL.
  bool IsComplete() const;
  // Unsets every field, keeping the record's memory for the next row of the same table.
  void Clear();
  // The text of a VT_BSTR field moved out (empty for another field or one out of range), so
  // that its buffer may serve the next row; call Clear after.
  CString TakeText(int column) {
    return static_cast<size_t>(column) < m_fields.size() ? m_fields[static_cast<size_t>(column)].TakeBstr() : CString();
  }

 private:
  // The checks of SetFieldAt, logging what they refuse; true when the value may be set.
  bool MaySet(int column, const CVariant& value) const;

  // What MaySet needs of a column, read from the table once: a record serves many rows.
  struct ColumnState {
    int32_t type = 0;
    bool takesText = false;  // IsAcceptedFieldValue of any VT_BSTR value
    bool set = false;
  };

  CStoreTable* const m_table;
  std::vector<CVariant> m_fields;
  std::vector<ColumnState> m_columns;
  bool m_anySet = false;  // a field was set since the last Clear
};
