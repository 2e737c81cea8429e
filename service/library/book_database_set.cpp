/*
 * Opens databases on first use, keeps them in one list and hands out pointers that last until
 * CloseDatabase or CloseAll. Look-ups by number use the number noted in the list and fall back to
 * the name, which OpenDatabase turns into a path. File changes queued by AfterCommit are carried
 * out by CloseAll, and only once every database has closed well.
 */
#include "service/library/book_database_set.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/error_log.h"
#include "common/file_util.h"
#include "common/path_pieces.h"
#include "common/text_validity.h"
#include "service/library/book_table_schemas.h"
#include "storage/containers/stream.h"

namespace {

// The name becomes a folder and a file name: it must not leave storage/.
bool IsPlainFolderName(const CString& name) {
  // Neither "." nor ".." contains a slash, so the next test alone would let them through.
  if (name.IsEmpty() || name == u"." || name == u"..") return false;
  if (name.FindOneOf(u"/\\") >= 0) return false;
  return IsValidNameText(name);
}

}  // namespace

CString BookDatabaseName(int databaseNumber) {
  // Built without the formatter: every table look-up names its database.
  const std::string digits = std::to_string(databaseNumber);
  std::u16string name = u"dbBook";
  name.append(digits.begin(), digits.end());
  return CString(std::move(name));
}

// The name serves twice: dbBook3 lies in the folder storage, then dbBook3, as the file
// dbBook3.storage.
CString BookDatabasePath(const CString& baseFolder, const CString& name) {
  return JoinPath(JoinPath(JoinPath(baseFolder, u"storage"), name), name + u".storage");
}

CBookDatabaseSet::~CBookDatabaseSet() { CloseAll(); }

std::vector<CBookDatabaseSet::OpenDatabaseEntry>::iterator CBookDatabaseSet::Find(const CString& name) {
  return std::find_if(m_databases.begin(), m_databases.end(),
                      [&](const OpenDatabaseEntry& entry) { return entry.name == name; });
}

CStoreDatabase* CBookDatabaseSet::OpenDatabase(const CString& name, const CString& baseFolder) {
  // An open database is returned before baseFolder is looked at, so the folder matters only for
  // the first opening.
  if (const auto found = Find(name); found != m_databases.end()) return found->database.get();
  if (baseFolder.IsEmpty() || !IsPlainFolderName(name)) return nullptr;
  const CString path = BookDatabasePath(baseFolder, name);
  auto database = std::make_unique<CStoreDatabase>(kStoreKind, kPageCacheBytes);
  // Reset only when an opening is really tried; a refused name or an empty folder leaves the
  // earlier status standing.
  m_openStatus = StoreStatus();
  bool readOnly = false;
  if (!database->Open(path, kOpenFlags)) {
    // Only a store that refuses writing gets the second, read-only try; other failures end here
    // with their status kept.
    readOnly = database->OpenStatus().RefusesWriting();
    if (!readOnly || !database->Open(path, kReadOnlyOpenFlags)) {
      m_openStatus = database->OpenStatus();
      return nullptr;
    }
  }
  if (database->GetName() != name) {
    CErrorLog::GetInstance()->Fatal(u"数据库名字与打开的名字不同--%s--%s", path, database->GetName());
  }
  // The number 0 means not known yet; GetTableOfDatabase fills it in. Growth of the list moves the
  // owning pointers but not the databases, so pointers handed out earlier stay valid.
  m_databases.push_back({name, std::move(database), 0, readOnly});
  return m_databases.back().database.get();
}

CStoreTable* CBookDatabaseSet::GetTable(const CString& name, std::u16string_view tableName, const CString& baseFolder) {
  CStoreDatabase* database = OpenDatabase(name, baseFolder);
  return database ? database->FindTable(tableName) : nullptr;
}

CStoreTable* CBookDatabaseSet::GetTableOfDatabase(int databaseNumber, std::u16string_view tableName,
                                                  const CString& baseFolder) {
  // Every row the store adds or looks up comes here: an open database is found by its number,
  // without making its name.
  const auto known = std::find_if(m_databases.begin(), m_databases.end(),
                                  [&](const OpenDatabaseEntry& entry) { return entry.number == databaseNumber; });
  // Entries opened by name alone carry 0, so number 0 must go by name or it could get one of
  // those.
  if (databaseNumber != 0 && known != m_databases.end()) return known->database->FindTable(tableName);
  const CString name = BookDatabaseName(databaseNumber);
  if (!OpenDatabase(name, baseFolder)) return nullptr;
  // Searched anew, because the opening may have grown the list and made older iterators invalid.
  const auto opened = Find(name);
  opened->number = databaseNumber;
  return opened->database->FindTable(tableName);
}

CStoreTable* CBookDatabaseSet::GetMetadataTable(int databaseNumber, const CString& baseFolder) {
  return GetTableOfDatabase(databaseNumber, kMetadataTableName, baseFolder);
}

CStoreTable* CBookDatabaseSet::GetContentTable(int databaseNumber, const CString& baseFolder) {
  return GetTableOfDatabase(databaseNumber, kContentTableName, baseFolder);
}

bool CBookDatabaseSet::Flush(int databaseNumber) {
  const auto found = Find(BookDatabaseName(databaseNumber));
  // A database that is not open counts as flushed and is not opened for it.
  return found == m_databases.end() || found->database->Flush() == 1;
}

bool CBookDatabaseSet::HoldsReadOnlyDatabase() const {
  return std::any_of(m_databases.begin(), m_databases.end(),
                     [](const OpenDatabaseEntry& entry) { return entry.readOnly; });
}

bool CBookDatabaseSet::CloseDatabase(const CString& name) {
  const auto found = Find(name);
  if (found == m_databases.end()) return true;
  // Moved out first, since erasing the entry would otherwise destroy the database before Close
  // could report its result.
  std::unique_ptr<CStoreDatabase> database = std::move(found->database);
  m_databases.erase(found);
  std::erase_if(m_waiting,
                [&](const WaitingFileChange& change) { return BookDatabaseName(change.databaseNumber) == name; });
  return database->Close() == 1;
}

bool CBookDatabaseSet::CloseAll() {
  bool clean = true;
  m_closeStatus = StoreStatus();
  for (OpenDatabaseEntry& entry : m_databases) {
    // A failed close does not end the loop, so the remaining databases are closed too.
    if (entry.database->Close() == 1) continue;
    clean = false;
    m_closeStatus.Keep(entry.database->status());
  }
  m_databases.clear();
  // After a failed close the rows may not be committed: the files stay, which loses nothing.
  std::vector<WaitingFileChange> waiting = std::move(m_waiting);
  // The queue is empty from here on even when a close failed, so a later CloseAll, such as the
  // destructor's, does not try these changes again.
  m_waiting.clear();
  if (!clean) {
    m_strayFilesLeft = true;
    return false;
  }
  for (const WaitingFileChange& change : waiting) {
    // A file at to by then is newer than from, so from is only deleted.
    bool done = true;
    // An empty to asks for deletion alone. When neither file exists there is nothing to do, and
    // done stays true.
    if (change.to.IsEmpty() || FileExists(change.to)) {
      done = ForceDeleteFile(change.from);
    } else if (FileExists(change.from)) {
      done = RenameFile(change.from, change.to);
    }
    if (!done) m_strayFilesLeft = true;
  }
  // The result speaks of the closing only; a file change that failed shows in m_strayFilesLeft.
  return true;
}

// Touches no file yet. CloseAll works through the queue in this order, while CloseDatabase drops
// the changes of its database undone.
void CBookDatabaseSet::AfterCommit(int databaseNumber, const CString& from, const CString& to) {
  m_waiting.push_back({databaseNumber, from, to});
}
