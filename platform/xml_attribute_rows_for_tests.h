// Test helpers for CXmlAttributeTable: its values as rows of strings, which tests compare and print.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/xml_document.h"

namespace orvi::test {

inline std::vector<std::vector<CString>> RowsOf(const CXmlAttributeTable& table) {
  std::vector<std::vector<CString>> rows;
  for (const CXmlAttributeTable::Row row : table) {
    std::vector<CString>& values = rows.emplace_back();
    for (size_t column = 0; column < table.width(); ++column) values.emplace_back(row[column]);
  }
  return rows;
}

// A table holding one row, for checking that a reading empties it.
inline CXmlAttributeTable LeftOverTable() {
  static const std::u16string_view kText = u"left over";
  CXmlAttributeTable table;
  table.Reset(kText, 1);
  table.AddRow();
  table.SetPartOfText(0, kText);
  return table;
}

}  // namespace orvi::test
