// CBookDatabaseSet: the book databases of the local store, opened on demand and kept open.
//
// Database n is named "dbBook" + n and lives at <base>/storage/<name>/<name>.storage, an item
// store of kind 2 holding the tables "metadata" (one row per book) and "content" (one row per
// chapter). Every table access of the store goes through the set.
//
// A database is kept under the name it was opened by. Its header may hold another name (a store
// made elsewhere, a folder renamed): that is logged once, and the database is still found under
// the name it was opened by, so a file is never opened twice.
//
// Threads: no lock of its own; the store's callers hold the store lock around every use.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "storage/containers/item_store.h"
#include "storage/tables/store_database.h"
#include "storage/tables/store_table.h"

// "dbBook" and the database number. Pure; any thread.
CString BookDatabaseName(int databaseNumber);

// The storage file of the database: <base>/storage/<name>/<name>.storage. Pure; any thread.
CString BookDatabasePath(const CString& baseFolder, const CString& name);

class CBookDatabaseSet {
 public:
  // The item-store kind and the page-cache size the databases are opened with (the size is kept
  // for the record: only kinds 0 and 3 use one).
  static constexpr int kStoreKind = STORE_KIND_SEGMENTED;
  static constexpr int kPageCacheBytes = 0x400000;
  // The open flags of a database, and the ones it is opened with instead when the file layer
  // refuses writing (a read-only library): it can then be read, and every write to it fails.
  static constexpr int kOpenFlags = OPEN_READWRITE | OPEN_COMMIT;
  static constexpr int kReadOnlyOpenFlags = OPEN_READ;

  // Nothing open.
  CBookDatabaseSet() = default;
  CBookDatabaseSet(const CBookDatabaseSet&) = delete;
  CBookDatabaseSet& operator=(const CBookDatabaseSet&) = delete;
  // Closes every open database (CloseAll).
  ~CBookDatabaseSet();

  // The database opened under name; when there is none, opens the store file of name under
  // baseFolder for reading and writing, in commit mode (every flush syncs), and keeps it. Null,
  // with nothing kept, when baseFolder or name is empty, name is not a plain folder name (a
  // separator, "." or "..", a character IsValidNameText refuses), or the open fails (logged by
  // the database, and kept as OpenStatus); the next call tries again. A file whose opening for
  // writing the file layer refuses is opened with kReadOnlyOpenFlags. The set owns the database:
  // it stays valid until it is closed here.
  CStoreDatabase* OpenDatabase(const CString& name, const CString& baseFolder);
  // Why the last OpenDatabase that opened a file failed (CStoreDatabase::OpenStatus); success
  // when it opened.
  const StoreStatus& OpenStatus() const { return m_openStatus; }

  // The table of the database of name (opened as OpenDatabase does), looked up ignoring case;
  // null when the database cannot be opened or has no such table. Owned by the database.
  CStoreTable* GetTable(const CString& name, std::u16string_view tableName, const CString& baseFolder);
  // GetTable of BookDatabaseName(databaseNumber).
  CStoreTable* GetTableOfDatabase(int databaseNumber, std::u16string_view tableName, const CString& baseFolder);
  // The "metadata" and the "content" table of the numbered database, as GetTableOfDatabase.
  CStoreTable* GetMetadataTable(int databaseNumber, const CString& baseFolder);
  CStoreTable* GetContentTable(int databaseNumber, const CString& baseFolder);

  // Flushes the numbered database when it is open. True when it is not open or the flush
  // succeeded, its rows then synced; false when a write or sync failed: the database keeps its
  // last commit on disk and writes nothing more until it is closed and opened again
  // (CStoreDatabase::Flush).
  bool Flush(int databaseNumber);
  // Closes the database opened under name (flushing first) and forgets it; pointers into it die.
  // True when it was not open or closed cleanly; false when its flush or close failed (it is
  // closed and forgotten all the same). The file changes waiting on it (AfterCommit) are dropped:
  // its callers delete its files and make it again, and its row numbers then name other books.
  bool CloseDatabase(const CString& name);
  // Closes every open database as CloseDatabase does. True when each closed cleanly; only then
  // are the file changes waiting for a commit made, in the order they were asked for.
  bool CloseAll();
  // Why the last CloseAll was not clean: the status (CStoreDatabase::status) of the first database
  // whose flush or close failed; success after a clean one, or when the database did not say why.
  const StoreStatus& CloseStatus() const { return m_closeStatus; }
  // True when a CloseAll since the last call may have left files that no commit holds: one that
  // was not clean (rows it did not commit name the files placed for them), or a file change
  // waiting for its commit that failed. Clears the mark.
  bool TakeStrayFilesLeft() { return std::exchange(m_strayFilesLeft, false); }

  // Keeps a file change until the rows that stop needing the file are committed: from is
  // deleted (to empty) or moved to to at the next CloseAll that closes every database cleanly;
  // a file at to by then is newer, and from is deleted instead. A file that committed rows of
  // database databaseNumber still name (a re-imported book's old package) so outlives every kill
  // before that commit.
  void AfterCommit(int databaseNumber, const CString& from, const CString& to = {});

  // The number of open databases.
  int GetOpenCount() const { return static_cast<int>(m_databases.size()); }
  // True when an open database was opened with kReadOnlyOpenFlags because its file refuses writing.
  bool HoldsReadOnlyDatabase() const;

 private:
  struct OpenDatabaseEntry {
    CString name;  // the name it was opened by
    std::unique_ptr<CStoreDatabase> database;
    int number = 0;         // n once it was looked up as database n; 0 before
    bool readOnly = false;  // opened with kReadOnlyOpenFlags
  };

  // The entry opened under name (exact comparison), or end().
  std::vector<OpenDatabaseEntry>::iterator Find(const CString& name);

  // A file change waiting for the next clean CloseAll.
  struct WaitingFileChange {
    int databaseNumber;
    CString from;
    CString to;  // empty: from is deleted
  };

  std::vector<OpenDatabaseEntry> m_databases;  // in the order they were opened
  std::vector<WaitingFileChange> m_waiting;    // in the order they were asked for
  StoreStatus m_openStatus;                    // see OpenStatus
  StoreStatus m_closeStatus;                   // see CloseStatus
  bool m_strayFilesLeft = false;               // see TakeStrayFilesLeft
};
