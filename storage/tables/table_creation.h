// The making of a new table's streams, files and segments, whole or not at all: every name is
// checked before anything is made, and a failure part way removes what was made.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "storage/containers/item_store.h"
#include "storage/tables/column_desc.h"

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
  // A new named stream: its id, remembered for the undoing; -1 on failure.
  int AddStream(const CString& name, int contiguous);
  // Makes the index item, data stream and storage file of a column and fills its items.
  bool MakeColumn(CColumnDesc* desc);
  bool WriteRoot(int rowStoreItem);
  void Undo();

  CItemStore* const m_store;
  const CString m_name;
  std::vector<CColumnDesc> m_descs;
  int m_rootItem = -1;
  std::vector<int> m_items;               // made in the store, in order
  std::vector<CString> m_storageFiles;    // made beside the store
  std::vector<CString> m_segmentColumns;  // columns whose segment 1 was begun
  bool m_finished = false;
};
