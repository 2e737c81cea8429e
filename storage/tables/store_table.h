// CStoreTable: a table of fixed-width rows in the streams of a database's item store.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "storage/tables/column_desc.h"

class CStoreTable {
 public:
  // The column descriptors of a schema text ("//table/column", formats/table_schema.md), in
  // document order, with their data and index items -1 (n for fixed texts). An empty list
  // when the schema is refused; a missing "//table/column", a column without attributes or
  // with a name that is not a valid table object name, and a column whose index kind has no
  // index are logged as "表模式错误--%s". Any thread.
  static std::vector<CColumnDesc> ParseSchema(const CString& schema);
};
