/*
 * Reuses column numbers and one record until the table's open serial changes; each has its own
 * serial, so either can be asked for first.
 */
#include "storage/tables/record_columns.h"

const std::vector<int>& CRecordColumns::In(const CStoreTable& table) {
  if (m_openSerial != 0 && table.GetOpenSerial() == m_openSerial) return m_numbers;
  m_numbers.clear();
  for (const CString& name : m_names) m_numbers.push_back(table.GetColumnNumber(name));
  m_openSerial = table.GetOpenSerial();
  return m_numbers;
}

CStoreRecord& CRecordColumns::EmptyRecordOf(CStoreTable& table) {
  // The record also belongs to one table object, so a different table gets a new one.
  if (m_record && table.GetOpenSerial() == m_recordSerial && m_record->GetTable() == &table) {
    m_record->Clear();
    return *m_record;
  }
  m_record = table.NewRecord();
  m_recordSerial = table.GetOpenSerial();
  return *m_record;
}
