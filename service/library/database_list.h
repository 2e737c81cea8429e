// The database list of the local library: storage/dbinfo.xml under the base folder (see
// docs/formats/dbinfo_xml.md), read into CDatabaseInfo entries, and the texts written from it.
// All pure but ReadDatabaseList, which reads one file; any thread.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "service/library/book_store.h"

// The list file's path below the base folder.
inline constexpr const char16_t* kDatabaseListFile = u"storage/dbinfo.xml";

// The entries of the list file at path, in file order, with id, name and des as written and
// both counts 0. An item whose id is not a database number (1..kMaxDatabaseNumber) or repeats an
// earlier id is left out, so no two entries name one database. Empty when the file is missing or
// does not parse; nothing is reported.
std::vector<CDatabaseInfo> ReadDatabaseList(const CString& path);

// True when an entry of entries names database id. Pure.
bool ListsDatabase(const std::vector<CDatabaseInfo>& entries, int id);

// The list file's text when database 1 is created into a store whose list lacks it: the root
// holding the item {1, "dbBook1", "基本庫"}, then the entries (without counts), with no
// declaration or white space. For an empty list, exactly the one-item file of a new store.
CString DatabaseListFileWithFirst(const std::vector<CDatabaseInfo>& entries);

// "<database>", one item per entry in order with the attributes id, name, des, book_number and
// chapter_number (texts escaped for attributes), then "</database>"; no declaration, no line
// breaks. The administration rewrites the list file from it.
CString DatabaseListXml(const std::vector<CDatabaseInfo>& entries);
