#include "service/local/local_connection.h"

#include <cstring>
#include <string>

#include "common/error_log.h"
#include "common/file_util.h"
#include "common/folders.h"
#include "common/ip_text.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "common/text_split.h"
#include "common/xml_access.h"
#include "common/xsl_template_cache.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "service/library/book_database_set.h"
#include "service/library/book_package_faults.h"
#include "service/library/metadata_field_map.h"
#include "service/library/query_result_cache.h"
#include "service/local/new_store.h"
#include "service/local/store_files.h"
#include "service/local/store_packages.h"
#include "service/server/local_server.h"
#include "service/server/rights_database.h"
#include "service/server/session_token.h"
#include "storage/tables/classify_node.h"
#include "storage/tables/classify_scheme_registry.h"

namespace {

// The book package fault of this thread's last request, for GetBookPackageFault: the reader asks
// right after the request that failed, whatever other threads send meanwhile.
thread_local CBookPackageFault t_requestPackageFault;

// Log-ins accept the client versions of this series: 1006000 to 1006999.
constexpr int kClientVersionSeries = 1006;

CDatabaseSpec DatabaseOneSpec(const CString& baseFolder) {
  CDatabaseSpec spec;
  spec.baseFolder = baseFolder;
  spec.databaseName = u"dbBook1";
  return spec;
}

// The UTF-16 bytes of text with its terminating NUL, in a new buffer.
std::unique_ptr<BYTE[]> TextBytesWithNul(const CString& text, int* length) {
  const size_t bytes = (static_cast<size_t>(text.GetLength()) + 1) * sizeof(char16_t);
  auto buffer = std::make_unique<BYTE[]>(bytes);
  std::memcpy(buffer.get(), text.str().c_str(), bytes);
  *length = static_cast<int>(bytes);
  return buffer;
}

// The reply to every request while the store is being changed: status::kStoreBusy.
int WaitingReply(int& kind, CString& contentType, int& length, std::unique_ptr<BYTE[]>& buffer) {
  kind = 2;
  contentType = u"text/html";
  buffer = TextBytesWithNul(CLocalConnection::kWaitingText, &length);
  return status::kStoreBusy;
}

// Syncs the package folder of every listed database that has one. The rows an import added name
// the package it moved in there, and must not be committed before the move is durable; the old
// packages a commit frees are deleted after it, and must not come back. True when each was synced.
bool SyncPackageFolders(const CBookStore& store) REQUIRES(CBookStore::GetLock()) {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  bool synced = true;
  for (const CDatabaseInfo& database : store.GetDatabaseList()) {
    const std::string folder = ToFsPath(GetFolderPath(store.GetPackagePath(database.id, 0, kCacheKindContainer)));
    if (fs.Stat(folder).isFolder && !fs.SyncFolder(folder)) synced = false;
  }
  return synced;
}

}  // namespace

CLocalConnection::CLocalConnection(CLocalConnectionSettings settings)
    : m_settings(std::move(settings)),
      m_serverContext(&m_serverHost, *CRightsDatabase::GetInstance(), *CQueryResultCache::GetInstance(),
                      *CXslTemplateCache::GetInstance()),
      m_previousServices(SetRequestServices(&m_serverContext.Services())) {}

CLocalConnection::~CLocalConnection() {
  SetRequestServices(m_previousServices);
  CRightsDatabase::SetLockCheck(nullptr);
  CQueryResultCache::ReleaseInstance();
  CRightsDatabase::Release();
  CBookStore::ReleaseInstance();
  CXslTemplateCache::ReleaseInstance();
  CMetadataFieldMap::ReleaseInstance();
}

bool CLocalConnection::Init(const CString& server, const CString& address, int port, const CString& programFolder,
                            const CString& dataFolder) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase::SetLockCheck(&CBookStore::IsLockHeld);
  CDataSource::Init(server, address, port, programFolder, dataFolder);
  m_serverContext.Rights().Load(m_dataFolder + u"rights.xml");
  m_serverContext.Templates().SetBasePath(m_programFolder);
  m_serverText = server;
  m_serverAddress = TextToIp(address);
  m_port = port;
  CLocalLibrary* library = LocalLibrary();
  if (!library) return false;
  CompactionStep cut = CompactionStep::kNone;
  if (!m_compacting && !PrepareCutCompaction(&cut)) return false;
  // Nothing is made in a folder without a store until the user wants a new one there, and never
  // over books; a compaction's emptied store is made again.
  const bool rebuilding = cut == CompactionStep::kClear || cut == CompactionStep::kImport;
  library->SetConfirmation([this, rebuilding](const CString& question) {
    const bool wanted = rebuilding || (!HoldsBookPackages(m_dataFolder) && m_settings.confirmation &&
                                       m_settings.confirmation(question));
    return wanted && MakeNewStoreFiles(m_dataFolder);
  });
  RemoveLeftoversOfKilledSaves();
  const bool opened = library->Open(DatabaseOneSpec(m_dataFolder), true) != 0;
  m_storeReadOnly.store(opened && library->IsReadOnly());
  if (!opened) return false;
  MakeStoreFolders(m_dataFolder);
  return m_compacting || FinishCutCompaction(cut);
}

int CLocalConnection::Ping(int userId, int sessionNumber) {
  CScopedLock hold(&CBookStore::GetLock());
  return m_serverContext.Rights().TouchSession(userId, sessionNumber) ? 0 : status::kNotLoggedIn;
}

int CLocalConnection::Logout(int userId, int sessionNumber) {
  CScopedLock hold(&CBookStore::GetLock());
  m_userId = -1;
  m_serverContext.Rights().Logout(userId, sessionNumber);
  return 0;
}

int CLocalConnection::Login(const CString& user, const CString& password, const CString& productName, int sessionNumber,
                            int group, int clientVersion, int& tokenLength, CString& tokenText, const CString&) {
  CScopedLock hold(&CBookStore::GetLock());
  tokenLength = 0;
  tokenText.Empty();
  if (productName != kProductName) return status::kProductMismatch;
  if (clientVersion / 1000 != kClientVersionSeries && clientVersion != m_settings.specialClientVersion) {
    return status::kVersionInstall;
  }
  CRightsDatabase& rights = m_serverContext.Rights();
  bool passwordStale = false;
  const int id = rights.Authenticate(user, password, kLocalAddress, group, &passwordStale);
  m_userId = id;
  if (id < 1) return id;
  if (sessionNumber > 0) rights.DropSession(id, sessionNumber);
  int session = 0;
  // The shared account has no record: its id is that of the IP clients' accounts.
  if (id >= CRightsDatabase::kFirstIpClientId) {
    m_userId = rights.OpenIpSession(kLocalAddress, session);
    if (m_userId < 0) session = m_userId;
  } else {
    const CUserRecord* account = rights.FindUserById(id);
    if (!account || account->m_group != group) {
      m_userId = status::kNoRight;
      return status::kNoRight;
    }
    session = rights.OpenSession(id, kLocalAddress, group);
  }
  if (session < 0) {
    LogAccessDenied(user, kLocalAddress, orvi::NowSeconds());
    return session;
  }
  const CString token = MakeSessionToken(user, m_userId, session, kLocalAddress);
  if (token.IsEmpty()) {
    rights.DropSession(m_userId, session);
    LogAccessDenied(user, kLocalAddress, orvi::NowSeconds());
    return status::kBadParameter;
  }
  if (passwordStale) rights.UpgradePassword(id, password);
  m_sessionToken = token;
  m_sessionNumber = session;
  tokenText = token;
  tokenLength = token.GetLength() + 1;
  return m_userId;
}

int CLocalConnection::SendRequest(const CString& request, int& kind, CString& contentType, int& length,
                                  std::unique_ptr<BYTE[]>& buffer) {
  t_requestPackageFault = CBookPackageFault();
  // Read first without the lock, so that the reply does not wait for an import's long step; then
  // again under it, as a compaction may have emptied the store since.
  if (IsImporting()) return WaitingReply(kind, contentType, length, buffer);
  CScopedLock hold(&CBookStore::GetLock());
  if (IsImporting()) return WaitingReply(kind, contentType, length, buffer);
  if (CBookStore* store = m_serverContext.Store()) store->ClearPackageFault();
  const int served = ServeLocalRequest(m_serverContext, request, kLocalAddress, kind, contentType, length, buffer);
  if (CBookStore* store = m_serverContext.Store()) t_requestPackageFault = store->GetPackageFault();
  return served;
}

int CLocalConnection::GetBookPackageFault(const orvi::FsOperationNames& names, CString* path, CString* cause) {
  if (t_requestPackageFault.code == status::kOk) return 0;
  *path = t_requestPackageFault.path;
  *cause = t_requestPackageFault.cause.Text(names);
  return t_requestPackageFault.code;
}

int CLocalConnection::FlushAll(int databaseNumber) {
  CScopedLock hold(&CBookStore::GetLock());
  if (m_compacting) EndCompaction();
  CBookStore* store = m_serverContext.Store();
  bool packagesDurable = store && SyncPackageFolders(*store);
  const int sorted = store ? store->RebuildSortOrder(databaseNumber) : status::kBadParameter;
  // Every database is written whatever the number, and here rather than inside the reopen, which
  // would not say that a write failed. After a failed write the reopen reads the last commit.
  const bool closed = store && store->CloseDatabases() == 1;
  // Read before the reopen, whose first step closes the databases again.
  const StoreStatus cause = store ? store->GetDatabaseSet().CloseStatus() : StoreStatus();
  if (closed) packagesDurable = SyncPackageFolders(*store) && packagesDurable;
  const bool opened = Init(m_serverText, IpToText(m_serverAddress), m_port, m_programFolder, m_dataFolder);
  Start(0);
  if (!packagesDurable) {
    m_lastFlushStatus = status::kCacheFileFailed;
  } else if (sorted != 0) {
    m_lastFlushStatus = sorted;
  } else if (!closed) {
    m_lastFlushStatus = status::kFailed;
  } else {
    m_lastFlushStatus = opened ? 0 : status::kSystemFileWrong;
  }
  if (m_lastFlushStatus != 0) {
    const CString because = cause.ok() ? CString() : u"--" + cause.Text();
    m_serverContext.Log().Fatal(u"书库写出失败--%d%s", m_lastFlushStatus, because);
  }
  return 0;
}

int CLocalConnection::GetRedundancy() {
  CScopedLock hold(&CBookStore::GetLock());
  CBookStore* store = m_serverContext.Store();
  return store ? store->GetDeletedPermille() : 0;
}

int CLocalConnection::ClearDatabase() {
  CScopedLock hold(&CBookStore::GetLock());
  if (CheckStoreWritable() != 0) return 0;
  CLocalLibrary* library = LocalLibrary();
  if (!library) return 0;
  const CString base = library->GetBasePath();
  if (base.IsEmpty()) return 0;
  library->CloseDatabases();
  const bool deleted = DeleteDatabaseFiles(m_serverContext.Log(), base);
  m_serverContext.ResultCache().Reset();
  // A database file left behind must not be opened as if it were the new, empty one.
  if (!deleted) return 0;
  // The list is read again from the emptied folder, so that database 1 is created as the
  // only entry of a new list.
  library->OpenDatabases();
  library->CreateDatabase(1, DatabaseOneSpec(base));
  return library->Open(DatabaseOneSpec(base), false);
}

std::vector<int> CLocalConnection::GetTotal(const CString& expression) {
  CScopedLock hold(&CBookStore::GetLock());
  CBookStore* store = m_serverContext.Store();
  return store ? store->SearchContentIndex(expression) : std::vector<int>();
}

int CLocalConnection::BeginImport() {
  CScopedLock hold(&CBookStore::GetLock());
  // The compaction holds the flag until its end.
  if (m_compacting) return status::kStoreBusy;
  if (const int readOnly = CheckStoreWritable(); readOnly != 0) return readOnly;
  m_importing.store(true);
  return 0;
}

int CLocalConnection::EndImport() {
  CScopedLock hold(&CBookStore::GetLock());
  if (!m_compacting) m_importing.store(false);
  return 0;
}

int CLocalConnection::GetClassId(const CString& classType, const CString& doi) {
  CScopedLock hold(&CBookStore::GetLock());
  CBookStore* store = m_serverContext.Store();
  if (!store) return 0;
  CString bookDoi;
  CString rest;
  SplitAtFirst(doi, u"/", &bookDoi, &rest);
  const int database = store->FindDatabaseOfDoi(bookDoi);
  if (database < 1) return 0;
  CXmlDocumentPtr record = LoadXmlString(store->GetBookDataByDoi(database, bookDoi).view());
  if (!record) return 0;
  const CString path = SelectNodeText(record->GetDocumentElement(), u"//subject[@type=$type]", {{u"type", classType}});
  const CClassifyScheme* scheme = m_serverContext.Schemes().FindScheme(classType.view());
  if (!scheme) return 0;
  const int32_t node = scheme->FindNodeByPath(path.view());
  return node == kNoClassifyNode ? 0 : node;
}

int CLocalConnection::CheckStoreWritable() { return m_storeReadOnly.load() ? status::kStoreReadOnly : 0; }

CLocalLibrary* CLocalConnection::LocalLibrary() const { return dynamic_cast<CLocalLibrary*>(m_serverContext.Store()); }

int CLocalConnection::GetChapterIdLimit() {
  CScopedLock hold(&CBookStore::GetLock());
  CLocalLibrary* library = LocalLibrary();
  return library ? library->GetChapterIdLimit() : 0;
}

bool CLocalConnection::ResetTemplates() {
  m_serverContext.Templates().UnloadAll();
  return false;
}

int CLocalConnection::SaveUserInfo(const CString& data) {
  if (const int readOnly = CheckStoreWritable(); readOnly != 0) return readOnly;
  return SaveUserInfoRequest(data);
}

void RegisterLocalConnection(const CLocalConnectionSettings& settings) {
  CDataSource::SetFactory(ConnectionKind::kLocal,
                          [settings]() -> CDataSource* { return new CLocalConnection(settings); });
}
