// The names of a table's streams and the rule that table and column names keep, so that a name
// can become part of an item name and of a file path beside the database without leaving its
// folder or colliding. Pure functions: any thread.
#pragma once

#include <vector>

#include "platform/cstring.h"

// True when name may name a table or a column: 1 to MAX_ITEM_NAME_LENGTH units, no path
// separator ('/', '\'), no '*' or '?', no control unit (below U+0020, U+007F), no leading '.'.
bool IsValidTableObjectName(const CString& name);

// The streams of table T: T + ".Root", T + ".Data", and T + "." + C + ".data" for column C.
CString TableRootStreamName(const CString& table);
CString TableRowStoreName(const CString& table);
CString ColumnDataStreamName(const CString& table, const CString& column);

// The folder of the store file at storePath (the part up to and including its last separator;
// "" when it has none), and the store file's name without its extension.
CString StoreFolderOf(const CString& storePath);
CString StoreTitleOf(const CString& storePath);
// The stem of the files and items a column keeps beside the table's streams: the store
// file's title, "_", the table name, "_", the column name.
CString ColumnFileStem(const CString& storePath, const CString& table, const CString& column);

// True when no two names are equal ignoring case.
bool AreNamesDistinct(std::vector<CString> names);
