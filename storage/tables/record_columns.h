// CRecordColumns: the column numbers of a fixed list of names in a table, for callers that fill
// many records of the same columns. The names are looked up once for each open of a table (a
// table opened anew, at the same address or not, may order its columns otherwise). One thread
// at a time (the table's caller).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "storage/tables/store_table.h"

class CRecordColumns {
 public:
  explicit CRecordColumns(std::vector<CString> names) : m_names(std::move(names)) {}

  // The number of each name in table (GetColumnNumber), in the names' order; -1 for a name the
  // table lacks.
  const std::vector<int>& In(const CStoreTable& table);

 private:
  std::vector<CString> m_names;
  uint64_t m_openSerial = 0;  // the table's when the numbers were found; 0 for none
  std::vector<int> m_numbers;
};
