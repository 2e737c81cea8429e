// CStoreDatabase: a database of tables in one item store, its header stream naming the tables'
// root streams (formats/database_header.md). Not locked: one caller at a time (the book store
// holds its store lock around every use).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "storage/containers/item_store.h"
#include "storage/tables/store_table.h"

class CStoreDatabase {
 public:
  // Makes a closed store object of the kind (0 to 4) with that page-cache size in bytes (only
  // kinds 0 and 3 use it). Opens nothing.
  CStoreDatabase(int kind, int cacheBytes);
  CStoreDatabase(const CStoreDatabase&) = delete;
  CStoreDatabase& operator=(const CStoreDatabase&) = delete;
  // Closes (flushing first), then frees the store.
  ~CStoreDatabase();

  // Makes a new database at path: an empty store of the kind, replacing any store there, holding
  // only its header with the name and no tables; the store is closed again. The header is
  // written before the new store is renamed into place, so a kill leaves the old store, none
  // or the whole new database. 1 on success; 0 for a name over MAX_ITEM_NAME_LENGTH units
  // (logged, nothing made) or when the store cannot be made or written. Any thread, for a path
  // no one else uses.
  static int Create(int kind, const CString& path, const CString& name);

  // Opens the store at path with the open flags (OPEN_READWRITE, or OPEN_READ to write nothing),
  // reads the header and opens every table. A database already open is closed first. 1 on
  // success; 0 with the damage logged and the database closed, no table open, nothing written,
  // and OpenStatus saying why.
  int Open(const CString& path, int flags);
  // Why the last Open answered 0, with the file it concerns (StoreStatus::File: the database's
  // own, or the table file beside it that failed); success after an Open that answered 1.
  const StoreStatus& OpenStatus() const { return m_openStatus; }

  // The open table whose name equals name ignoring case, owned by the database and valid until
  // it closes; null when there is none.
  CStoreTable* FindTable(std::u16string_view name);

  // Makes a table from its schema text, records it in the directory and opens it. 1 on success;
  // 0 when the database is not open, a table of that name (ignoring case) exists, the table is
  // refused or cannot be made (CStoreTable::Create), or it does not open; then the directory,
  // the header and the store's items are as they were.
  int CreateTable(const CString& name, const CString& schema);

  // Writes every dirty table, then the header when a table was added, then flushes the store
  // (its commit); an unchanged database writes nothing. 1 on success; 0 when not open or when
  // any write or flush failed. A failure leaves the last commit in force: the store is failed
  // (CItemStore::SetFailed) and writes nothing more, its Close included, so the database is
  // to be closed and opened again; status() says why.
  int Flush();

  // Why the last Flush, or a write into the store, failed (the store's status, with the table
  // or the header that could not be written); success when none failed since the open.
  StoreStatus status() const { return m_store ? m_store->status() : StoreStatus(); }

  // Flushes, closes every table and the store. 1 on success or when not open; 0 when a flush or
  // the store's close failed (the database is closed all the same).
  int Close();

  // The database name kept in the header; "" when not open.
  const CString& GetName() const { return m_name; }
  // The number of open tables, and table i of them in directory order (null outside).
  int GetTableCount() const { return static_cast<int>(m_tables.size()); }
  CStoreTable* GetTable(int i) const;
  // The store, owned by the database; null only for a kind outside 0 to 4.
  CItemStore* GetItemStore() const { return m_store.get(); }
  // True while open.
  bool IsOpen() const { return m_store && m_store->IsOpen(); }

 private:
  // Closes every table and the store, forgetting the directory, without flushing. 1, or 0 when
  // the store's close failed.
  int CloseAll();
  // Writes the header and the directory at offset 0 of the header stream; true when written.
  bool WriteHeader();

  std::unique_ptr<CItemStore> m_store;
  bool m_dirty = false;                                // the directory changed since the last flush
  std::vector<int32_t> m_directory;                    // root-stream ids, in table order
  CString m_name;                                      // the header's database name
  StoreStatus m_openStatus;                            // see OpenStatus
  std::vector<std::unique_ptr<CStoreTable>> m_tables;  // open, in directory order
};
