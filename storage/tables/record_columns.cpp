#include "storage/tables/record_columns.h"

const std::vector<int>& CRecordColumns::In(const CStoreTable& table) {
  if (m_openSerial != 0 && table.GetOpenSerial() == m_openSerial) return m_numbers;
  m_numbers.clear();
  for (const CString& name : m_names) m_numbers.push_back(table.GetColumnNumber(name));
  m_openSerial = table.GetOpenSerial();
  return m_numbers;
}
