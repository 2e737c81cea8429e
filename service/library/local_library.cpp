#include "service/library/local_library.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error_log.h"
#include "common/file_util.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "common/xml_access.h"
#include "platform/atomic_write.h"
#include "platform/file_system.h"
#include "service/library/book_file_mapping.h"
#include "service/library/book_table_schemas.h"
#include "service/library/database_list.h"
#include "service/library/log_database_folder.h"
#include "service/library/query_result_cache.h"
#include "service/library/store_path_case.h"
#include "storage/tables/classify_scheme_registry.h"
#include "storage/tables/store_database.h"

namespace {

constexpr const char16_t* kStorageFolder = u"storage";
// The XML files of the store folder besides the database list and the mapping: what does not
// parse of them is refused too.
constexpr const char16_t* kClassSchemeFile = u"c_pmwt.xml";
constexpr const char16_t* kRightsFile = u"rights.xml";

bool IsFolder(const CString& path) { return orvi::GetFileSystem().Stat(ToFsPath(path)).isFolder; }

// Makes one folder level; an existing folder is no error.
bool MakeOneFolder(const CString& path) { return static_cast<bool>(orvi::GetFileSystem().MakeFolder(ToFsPath(path))); }

bool SyncFolder(const CString& path) { return static_cast<bool>(orvi::GetFileSystem().SyncFolder(ToFsPath(path))); }

// True for a file that exists but does not load as XML.
bool IsDamagedXmlFile(const CString& path) { return FileExists(path) && !LoadXmlFile(path); }

// The names of the files (not folders) in folder; empty when it cannot be listed.
std::vector<std::string> FileNames(const CString& folder) {
  std::vector<orvi::DirEntry> entries;
  std::vector<std::string> names;
  if (orvi::GetFileSystem().List(ToFsPath(folder), &entries)) {
    for (const orvi::DirEntry& entry : entries) {
      if (!entry.isFolder) names.push_back(entry.name);
    }
  }
  return names;
}

// Deletes the files in folder that a database of name made beside its file and that outlived
// it: its tables' files ("name_...") and temporaries of a create (".name...tmp"), which a kill
// in its deletion or creation leaves and which would refuse the making of a new one. True when
// each went.
bool DeleteLeftoversOf(const CString& folder, const CString& name) {
  const std::string prefix = name.ToUtf8();
  bool deleted = true;
  for (const std::string& file : FileNames(folder)) {
    const bool table = file.rfind(prefix + "_", 0) == 0;
    const bool temporary = file.rfind("." + prefix + ".", 0) == 0 && file.ends_with(".tmp");
    if (table || temporary) deleted = ForceDeleteFile(JoinPath(folder, CString::FromUtf8(file))) && deleted;
  }
  return deleted;
}

// True when no table of the database holds a row, deleted rows included.
bool HoldsNoRow(const CStoreDatabase& database) {
  for (int i = 0; i < database.GetTableCount(); ++i) {
    if (database.GetTable(i)->GetRowCount() != 0) return false;
  }
  return true;
}

}  // namespace

int CLocalLibrary::Open(const CDatabaseSpec& database, bool ask) {
  CloseDatabases();
  m_basePath = AddBackslash(database.baseFolder);
  m_databaseList.clear();
  m_mappingList.clear();
  m_fieldCaptions.clear();
  m_openFault = {};
  if (m_basePath.IsEmpty()) return 0;
  RemoveTemporariesOfKilledWrites();

  const CString first = BookDatabasePath(m_basePath, BookDatabaseName(1));
  const bool missing = !FileExists(first);
  if (missing && (!ask || !m_confirmation || !m_confirmation(kCreateQuestion))) {
    return Refuse(StoreFault::kNoDatabase, first);
  }
  // What does not parse is refused, not read as empty: the library would show no books.
  for (const char16_t* file : {kDatabaseListFile, kBookFileMappingFile, kClassSchemeFile, kRightsFile}) {
    const CString path = ResolveStorePath(m_basePath, file);
    if (IsDamagedXmlFile(path)) return Refuse(StoreFault::kDamaged, path);
  }
  CClassifySchemeRegistry* registry = CClassifySchemeRegistry::GetInstance();
  if (!registry->FindScheme(u"PMWT")) registry->LoadDefaultSchemes(m_basePath);
  const CString logFolder = PathInStore(u"log");
  SetLogDatabaseFolder(logFolder);
  MakeOneFolder(logFolder);

  if (OpenDatabases() == 0) {
    if (!missing) return RefuseDatabase(first);
    if (CreateDatabase(1, database) == 0) return Refuse(StoreFault::kNotMade, first);
  }
  if (!FinishFirstDatabase()) return Refuse(StoreFault::kNotMade, first);
  if (const CString damaged = FindDamagedDatabase(); !damaged.IsEmpty()) return RefuseDatabase(damaged);
  LoadMappingFile(ResolveStorePath(m_basePath, kBookFileMappingFile));
  // Strays come only from a killed process, or from closes here that did not commit or whose
  // removals failed: a reopen after clean closes (every FlushAll's) need not list the folders.
  // A read-only library keeps what it holds: its stray files are no failure to report.
  const bool straysLeft = m_databaseSet.TakeStrayFilesLeft();
  if (!IsReadOnly() && (m_strayPackagesRemovedIn != m_basePath || straysLeft)) {
    RemoveStrayPackageFiles();
    m_strayPackagesRemovedIn = m_basePath;
  }
  return 1;
}

void CLocalLibrary::RemoveTemporariesOfKilledWrites() {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  std::string base = ToFsPath(m_basePath);
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string storage = ToFsPath(PathInStore(kStorageFolder));
  // A folder without storage/ was never made a store by this system: nothing of it is touched.
  if (!fs.Stat(storage).isFolder) return;
  orvi::RemoveLeftTemporaries(fs, base);
  orvi::RemoveLeftTemporaries(fs, storage);
  std::vector<orvi::DirEntry> entries;
  if (!fs.List(storage, &entries)) return;
  for (const orvi::DirEntry& entry : entries) {
    if (entry.isFolder && !entry.isLink) orvi::RemoveLeftTemporaries(fs, storage + "/" + entry.name);
  }
}

int CLocalLibrary::Refuse(StoreFault kind, const CString& path, const StoreStatus& cause) {
  CloseDatabases();
  m_databaseList.clear();
  m_openFault = {kind, path, cause};
  if (kind == StoreFault::kDamaged || kind == StoreFault::kUnreadable) {
    CErrorLog::GetInstance()->Fatal(u"书库打不开--%s", cause.ok() ? path : cause.Text());
  }
  return 0;
}

int CLocalLibrary::RefuseDatabase(const CString& path) {
  const StoreStatus cause = m_databaseSet.OpenStatus();
  const CString file = cause.File();
  const StoreFault kind = cause.kind() == StoreStatusKind::kIo ? StoreFault::kUnreadable : StoreFault::kDamaged;
  return Refuse(kind, file.IsEmpty() ? path : file, cause);
}

CString CLocalLibrary::FindDamagedDatabase() {
  for (const CDatabaseInfo& entry : m_databaseList) {
    const CString name = BookDatabaseName(entry.id);
    const CString path = BookDatabasePath(m_basePath, name);
    if (FileExists(path) && !m_databaseSet.OpenDatabase(name, m_basePath)) return path;
  }
  return CString();
}

int CLocalLibrary::OpenDatabases() {
  // Cached lists run database by database in the list's order, which may have changed.
  CQueryResultCache::GetInstance()->Reset();
  m_databaseList = ReadDatabaseList(ResolveStorePath(m_basePath, kDatabaseListFile));
  for (CDatabaseInfo& entry : m_databaseList) {
    entry.book_number = LiveRows(entry.id, kMetadataTableName);
    entry.chapter_number = LiveRows(entry.id, kContentTableName);
  }
  return m_databaseSet.OpenDatabase(BookDatabaseName(1), m_basePath) ? 1 : 0;
}

int CLocalLibrary::CreateDatabase(int databaseNumber, const CDatabaseSpec&) {
  if (!IsValidDatabaseNumber(databaseNumber) || m_basePath.IsEmpty()) return 0;
  const CString storage = PathInStore(kStorageFolder);
  if (!IsFolder(storage)) return 0;
  const CString name = BookDatabaseName(databaseNumber);
  const CString folder = JoinPath(storage, name);
  if (!MakeOneFolder(folder) || !MakeOneFolder(JoinPath(folder, u"package"))) return 0;
  const CString path = BookDatabasePath(m_basePath, name);
  if (FileExists(path) || !DeleteLeftoversOf(folder, name)) return 0;
  if (!MakeDatabaseFile(folder, path, name)) return 0;
  // The new folders are entries of their parents: unsynced, a power cut takes them with every
  // commit made in them.
  if (!SyncFolder(folder) || !SyncFolder(storage) || !SyncFolder(m_basePath)) return 0;
  // The list, or what a listed entry names, changes: no cached list may outlive it.
  CQueryResultCache::GetInstance()->Reset();

  const auto listed = std::find_if(m_databaseList.begin(), m_databaseList.end(),
                                   [&](const CDatabaseInfo& entry) { return entry.id == databaseNumber; });
  if (listed != m_databaseList.end()) {
    listed->book_number = 0;
    listed->chapter_number = 0;
    return 1;
  }
  if (databaseNumber == 1) {
    const CString text = DatabaseListFileWithFirst(m_databaseList);
    if (!WriteUnicodeTextFile(PathInStore(kDatabaseListFile), text.view())) return 0;
    return OpenDatabases();
  }
  m_databaseList.push_back({databaseNumber, name, CString(), 0, 0});
  return 1;
}

bool CLocalLibrary::FinishFirstDatabase() {
  const CString name = BookDatabaseName(1);
  CStoreDatabase* database = m_databaseSet.OpenDatabase(name, m_basePath);
  if (!database || !HoldsNoRow(*database)) return true;
  if (!database->FindTable(kMetadataTableName) || !database->FindTable(kContentTableName)) {
    // Made without a table: it holds nothing, and what a killed table creation left beside
    // it would refuse the table's making again. It is made anew.
    const CString storage = PathInStore(kStorageFolder);
    if (ListedEntry(storage, name).isLink) return true;
    const CString folder = JoinPath(storage, name);
    m_databaseSet.CloseDatabase(name);
    const CString path = BookDatabasePath(m_basePath, name);
    if (!ForceDeleteFile(path) || !DeleteLeftoversOf(folder, name) || !MakeDatabaseFile(folder, path, name)) {
      return false;
    }
  }
  if (ListsDatabase(m_databaseList, 1)) return true;
  const CString text = DatabaseListFileWithFirst(m_databaseList);
  return WriteUnicodeTextFile(PathInStore(kDatabaseListFile), text.view()) && OpenDatabases() == 1;
}

bool CLocalLibrary::MakeDatabaseFile(const CString& folder, const CString& path, const CString& name) {
  const std::vector<std::string> before = FileNames(folder);
  bool made = CStoreDatabase::Create(CBookDatabaseSet::kStoreKind, path, name) == 1;
  if (made) {
    CStoreDatabase database(CBookDatabaseSet::kStoreKind, CBookDatabaseSet::kPageCacheBytes);
    made = database.Open(path, OPEN_READWRITE) == 1 &&
           database.CreateTable(kMetadataTableName, kBookMetadataSchema) == 1 &&
           database.CreateTable(kContentTableName, kBookContentSchema) == 1;
    made = database.Close() == 1 && made;
  }
  if (made) return true;
  // The database file and its tables' files beside it: whatever this call made goes again.
  for (const std::string& file : FileNames(folder)) {
    if (std::find(before.begin(), before.end(), file) == before.end()) {
      ForceDeleteFile(JoinPath(folder, CString::FromUtf8(file)));
    }
  }
  return false;
}

bool CLocalLibrary::RecreateDatabase(int databaseNumber) {
  if (!IsValidDatabaseNumber(databaseNumber) || m_basePath.IsEmpty()) return false;
  const CString name = BookDatabaseName(databaseNumber);
  m_databaseSet.CloseDatabase(name);
  const CString storage = PathInStore(kStorageFolder);
  const orvi::DirEntry entry = ListedEntry(storage, name);
  if (entry.isLink) return false;
  if (entry.isFolder && DeleteFolderFiles(JoinPath(storage, name)) != 1) return false;
  CQueryResultCache::GetInstance()->Reset();
  return CreateDatabase(databaseNumber, {m_basePath, {}, name, {}, {}}) == 1;
}

bool CLocalLibrary::DropUnlistedDatabase(int databaseNumber) {
  if (!IsValidDatabaseNumber(databaseNumber) || m_basePath.IsEmpty()) return false;
  if (ListsDatabase(m_databaseList, databaseNumber)) return false;
  const CString name = BookDatabaseName(databaseNumber);
  m_databaseSet.CloseDatabase(name);
  const CString storage = PathInStore(kStorageFolder);
  const orvi::DirEntry entry = ListedEntry(storage, name);
  if (entry.isLink) return false;
  const CString folder = JoinPath(storage, name);
  bool dropped = true;
  for (const std::string& file : FileNames(folder)) {
    dropped = ForceDeleteFile(JoinPath(folder, CString::FromUtf8(file))) && dropped;
  }
  return dropped;
}

int CLocalLibrary::CloseDatabases() { return m_databaseSet.CloseAll() ? 1 : 0; }

CString CLocalLibrary::DatabaseListXml() const { return ::DatabaseListXml(m_databaseList); }

int CLocalLibrary::GetMaxDatabaseId() const {
  int highest = 0;
  for (const CDatabaseInfo& entry : m_databaseList) highest = std::max(highest, entry.id);
  return highest;
}

int CLocalLibrary::GetChapterIdLimit() {
  const int highest = GetMaxDatabaseId();
  if (highest == 0) return 0;
  const CStoreTable* content = m_databaseSet.GetContentTable(highest, m_basePath);
  if (!content) return 0;
  // The row count comes from the table's header: a damaged one must not reach the next database's ids.
  const int32_t rows = std::clamp(content->GetRowCount(), 0, kRowsPerDatabase);
  const int64_t limit = static_cast<int64_t>(highest - 1) * kRowsPerDatabase + rows;
  return static_cast<int>(std::min<int64_t>(limit, INT32_MAX));
}

void CLocalLibrary::LoadMappingFile(const CString& path) { m_mappingList = ReadBookFileMapping(path); }

CMappingEntry CLocalLibrary::FindMappingEntry(const CString& id) const { return ::FindMappingEntry(m_mappingList, id); }

int CLocalLibrary::LiveRows(int databaseNumber, const CString& tableName) {
  const CStoreTable* table = OpenTable(databaseNumber, tableName);
  return table ? table->GetRecordCount() : 0;
}

void InstallLocalLibrary() {
  CBookStore::SetFactory([] { return new CLocalLibrary; });
}

CLocalLibrary* GetLocalLibrary() { return dynamic_cast<CLocalLibrary*>(CBookStore::GetInstance()); }
