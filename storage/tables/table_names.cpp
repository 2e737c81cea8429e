/*
 * Builds the item and file names that belong to a table and checks the names they are built from.
 * The functions keep no state, and the builders join their parts without checking them, so table
 * and column names have to pass the validity check beforehand.
 */
#include "storage/tables/table_names.h"

#include <algorithm>

#include "common/path_pieces.h"
#include "storage/containers/item_store.h"

bool IsValidTableObjectName(const CString& name) {
  // The empty test comes first because the last test reads name[0].
  if (name.IsEmpty() || name.GetLength() > MAX_ITEM_NAME_LENGTH || name[0] == u'.') return false;
  for (char16_t unit : name.view()) {
    if (unit < 0x20 || unit == 0x7F || unit == u'/' || unit == u'\\' || unit == u'*' || unit == u'?') return false;
  }
  return true;
}

CString TableRootStreamName(const CString& table) { return table + u".Root"; }

CString TableRowStoreName(const CString& table) { return table + u".Data"; }

CString ColumnDataStreamName(const CString& table, const CString& column) { return table + u"." + column + u".data"; }

bool AreNamesDistinct(std::vector<CString> names) {
  // Sorting ignoring case puts equal names side by side, so comparing neighbours is enough: "Key",
  // "note", "KEY" fails.
  std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
  return std::adjacent_find(names.begin(), names.end(),
                            [](const CString& a, const CString& b) { return a.CompareNoCase(b) == 0; }) == names.end();
}

CString StoreFolderOf(const CString& storePath) {
  const std::vector<int> separators = FindBackslashes(storePath);
  return separators.empty() ? CString() : storePath.Left(separators.back() + 1);
}

CString StoreTitleOf(const CString& storePath) { return GetFileTitle(storePath); }

CString ColumnFileStem(const CString& storePath, const CString& table, const CString& column) {
  return StoreTitleOf(storePath) + u"_" + table + u"_" + column;
}
