// CRecordColumns: the column numbers of a fixed list of names in a table, and a record to fill,
// for callers that fill many records of the same columns. The names are looked up and the record
// made once for each open of a table (a table opened anew, at the same address or not, may order
// its columns otherwise). One thread at a time (the table's caller).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "storage/tables/store_record.h"
#include "storage/tables/store_table.h"

class CRecordColumns {
 public:
  explicit CRecordColumns(std::vector<CString> names) : m_names(std::move(names)) {}

  // The number of each name in table (GetColumnNumber), in the names' order; -1 for a name the
  // table lacks.
  const std::vector<int>& In(const CStoreTable& table);
  // A record of table with every field unset (CStoreRecord::Clear), kept between rows for its
  // memory; valid until the next call or the table's close.
  CStoreRecord& EmptyRecordOf(CStoreTable& table);

 private:
  std::vector<CString> m_names;
  uint64_t m_openSerial = 0;  // the table's when the numbers were found; 0 for none
  std::vector<int> m_numbers;
  uint64_t m_recordSerial = 0;  // the table's when the record was made; 0 for none
  std::unique_ptr<CStoreRecord> m_record;
};
