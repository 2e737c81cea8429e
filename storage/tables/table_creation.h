// The making of a new table's streams, files and segments, whole or not at all: every name is
// checked before anything is made, and a failure part way removes what was made.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "storage/containers/item_store.h"
#include "storage/tables/column_desc.h"

// Removes every item and file of table name with the parsed columns that a whole creation
// made (for a table that was made but then did not open). Only for a table whose creation
// found all its names free: whatever holds one of them now was made by that creation. The
// store's thread.
void RemoveCreatedTable(CItemStore* store, const CString& name, const std::vector<CColumnDesc>& descs);

class CTableCreation {
 public:
  // A creation of table name with the parsed columns in store (borrowed).
  CTableCreation(CItemStore* store, const CString& name, std::vector<CColumnDesc> descs);
  // Removes what a creation that did not finish made.
  ~CTableCreation();
  CTableCreation(const CTableCreation&) = delete;
  CTableCreation& operator=(const CTableCreation&) = delete;

  // Makes everything and writes the root stream last. The root stream's item id; -1 when a
  // composed name is over MAX_ITEM_NAME_LENGTH, taken in the store or shared by two of the
  // table's items, a file to make exists already, or something cannot be made or written.
  int Run();

 private:
  // True when every item name and file of the table is free.
  bool NamesAreFree() const;
  // Makes the index item, data stream and storage file of a column and fills its items.
  bool MakeColumn(CColumnDesc* desc);
  bool WriteRoot(int rowStoreItem);

  CItemStore* const m_store;
  const CString m_name;
  std::vector<CColumnDesc> m_descs;
  int m_rootItem = -1;
  bool m_namesChecked = false;  // NamesAreFree held: from here on, what the names hold is ours
  bool m_finished = false;
};
