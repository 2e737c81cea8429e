// CLocalConnection: the connection of the offline mode. It sends nothing over a network:
// it opens the local library, the rights database and the stylesheet folder, checks
// log-ins against the rights database itself and hands each request to the in-process
// request server. It also keeps the cache folder through which packages are uploaded
// before they are imported.
//
// Threads. Every operation that reaches the rights database or the store holds the
// store lock (CBookStore::GetLock) for its whole run, so the lock check that Init
// installs in the rights database never fires. SendRequest reads the importing flag
// first, without the lock, and answers the waiting reply while an import runs; it reads it
// again under the lock before serving. The cache state (counter, open transfer) has a lock of
// its own, so an upload's pieces can be written while requests are served. An upload and a
// compaction never share the cache: a compaction ends an upload's open transfer, and the upload's
// calls, until its next ClearCache, and every other upload's during the compaction are answered
// status::kStoreBusy.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/cstring.h"
#include "platform/file_system.h"
#include "platform/mutex.h"
#include "platform/types.h"
#include "service/client/data_source.h"
#include "service/library/import_refusal.h"
#include "service/library/local_library.h"
#include "service/local/compaction_journal.h"
#include "service/server/connection_host.h"
#include "service/server/server_context.h"
#include "storage/containers/store_status.h"

class CBookStore;

// Imports the uploaded cache file of kind into the store: for a package, database target
// receives the book, under doi when it is not empty (else the package's own DOI, or a new
// one for kind 5); for kind 3 the file becomes user data file number target. 0 when it was
// imported; a negative status otherwise, the cache file then left where it is. Runs under
// the store lock. opened is the cache file open already, when the upload still holds it (else
// null), for the importer to read through (never write) and close. A refusal says why in
// *refusal, which is never null and holds ImportRefusal::kNone when called, and what failed
// below it in *cause (never null, success when called).
using PackageImporter =
    std::function<int(CBookStore& store, const CString& cacheFile, int kind, int target, const CString& doi,
                      std::unique_ptr<orvi::File> opened, ImportRefusal* refusal, StoreStatus* cause)>;

struct CLocalConnectionSettings {
  // Answers the store's question whether to create a new empty store when database 1 is
  // missing; empty: no.
  CLocalLibrary::Confirmation confirmation;
  // The import behind ImportPackage; empty: every import is refused with
  // status::kBadParameter.
  PackageImporter importer;
  // A client version the log-in accepts besides 1006000 to 1006999; none by default.
  std::optional<int32_t> specialClientVersion;
};

class CLocalConnection : public CDataSource {
 public:
  // The address every local request and session is taken to come from: 127.0.0.1.
  static constexpr uint32_t kLocalAddress = 0x7F000001;
  // The product name a log-in must give.
  static constexpr const char16_t* kProductName = u"OrviWendmark-1.0";
  // The reply text while an import runs.
  static constexpr const char16_t* kWaitingText = u"正在添加數據請稍候再試！";

  // Builds the request server's context over this connection and installs that context's
  // request services (CServerContext::Services, SetRequestServices) for callers outside the
  // server, in place of those installed before. Make connections at start-up, before
  // requests are served.
  explicit CLocalConnection(CLocalConnectionSettings settings = {});
  // Puts back the request services installed before it was made, removes the rights
  // database's lock check, then releases the search-result cache, the rights database, the
  // store, the stylesheet cache and the metadata field map. Connections end in the reverse
  // order of their making.
  ~CLocalConnection() override;

  // Under the store lock: 0 when the account holds the session (touching it), else
  // status::kNotLoggedIn.
  int Ping(int userId, int sessionNumber) override;
  // Under the store lock: forgets the user id, ends the session with its Access line; 0.
  int Logout(int userId, int sessionNumber) override;
  // Under the store lock. status::kProductMismatch for another product name (checked
  // first); status::kVersionInstall for a version outside 1006000..1006999 that is not the
  // special one; the refusal of CRightsDatabase::Authenticate (the user id member then
  // holds it); status::kNoRight, the user id member -5, when an account (below
  // kFirstIpClientId) does not have exactly the group; the refusal of opening the session,
  // with an AccessDenied line naming 127.0.0.1. On success the user id, with the session
  // token (made for 127.0.0.1) in tokenText, its length + 1 in tokenLength, and token and
  // session number kept. A refusal leaves the token and the session number as they were.
  int Login(const CString& user, const CString& password, const CString& productName, int sessionNumber, int group,
            int clientVersion, int& tokenLength, CString& tokenText, const CString& serverUrl) override;
  // While an import or a compaction runs (the flag read before the store lock and again under
  // it): kind 2, "text/html", kWaitingText in UTF-16 with its NUL, and status::kStoreBusy.
  // Otherwise ServeLocalRequest from 127.0.0.1 under the store lock.
  int SendRequest(const CString& request, int& kind, CString& contentType, int& length,
                  std::unique_ptr<BYTE[]>& buffer) override;

  // --- The cache folder, "<data folder>cache/" (local_connection_cache.cpp). One transfer
  // is open at a time, always numbered kTransferNumber; each ClearCache starts a new one,
  // whose files are numbered after every earlier file, and a transfer ends with its
  // ImportPackage, whatever its outcome, or with the next ClearCache. While a compaction runs,
  // each of these calls but the compaction's own answers status::kStoreBusy, touching nothing;
  // so do the calls on a transfer that a compaction ended, until the next ClearCache. ---

  // The number of every transfer.
  static constexpr int kTransferNumber = 1;

  // Under the cache lock: status::kStoreBusy while an ImportPackage runs; otherwise
  // deletes every file directly in the cache folder, opens a new transfer and gives its
  // number, kTransferNumber. status::kCacheFileFailed when a file cannot be deleted (no transfer is open
  // then); status::kStoreReadOnly, nothing deleted, in a read-only library (CheckStoreWritable).
  int ClearCache(int& transferNumber) override;
  // The next cache file of the open transfer, created empty: 0 with its number;
  // status::kBadParameter for a transfer that is not open; status::kCacheFileFailed when
  // the file cannot be created (the transfer then ends).
  int NewCacheFile(int transferNumber, int fileKind, int& fileNumber) override;
  // Appends the bytes (pieces must come in order; the piece index is not read) to a cache
  // file of the open transfer. status::kBadParameter for a transfer that is not open, a
  // file number that it did not make, a negative length or missing bytes, with the disk
  // untouched; status::kCacheFileFailed when the bytes cannot be appended (the file cut
  // back, the transfer ended).
  int WriteCacheFile(int transferNumber, int fileKind, int fileNumber, int piece, int length,
                     const BYTE* bytes) override;
  // Replaces the cache file's content with the file at path. status::kBadParameter as
  // WriteCacheFile; status::kNoConnection when path cannot be read; status::kCacheFileFailed
  // when the cache file cannot be written (the old content stays).
  int CopyCacheFile(int transferNumber, int fileKind, int fileNumber, const CString& path) override;
  // Under the store lock: status::kBadParameter for a transfer that is not open or a file
  // number it did not make; otherwise ends the transfer and runs the importer on the cache
  // file, the book keeping the package's DOI; status::kStoreReadOnly, the transfer left as it
  // is, in a read-only library (CheckStoreWritable). The importer's status; a refusal is written to
  // the error log with its reason and cause (ReportFailure), which GetImportRefusal and
  // GetImportCause give until the next import.
  int ImportPackage(int transferNumber, int fileKind, int fileNumber, int targetNumber) override;
  // Why the last ImportPackage (or compaction step) refused its file: kNone after an import
  // that succeeded or refused for no reason the importer knew. Any thread.
  int GetImportRefusal() override;
  // What failed below the last refusal (StoreStatus::Text of names): the file, the operation
  // and the system's words, or the damage found; "" when none is known. Any thread.
  CString GetImportCause(const orvi::FsOperationNames& names) override;
  // The book package fault (CBookStore::GetPackageFault) of the calling thread's last
  // SendRequest. Any thread.
  int GetBookPackageFault(const orvi::FsOperationNames& names, CString* path, CString* cause) override;
  // status::kStoreReadOnly when the last Init opened the library read-only
  // (CLocalLibrary::IsReadOnly), else 0. Any thread; takes no lock.
  int CheckStoreWritable() override;

  // Under the store lock: ends a compaction that is still running; syncs the package folders, so
  // that the packages uncommitted rows name are durable first; rebuilds the sort order of the
  // database and flushes it; closes every database, which flushes each whatever the number, and
  // syncs the package folders again; then opens everything again (Init), on the last commit when
  // a flush failed. 0; how it went is GetLastFlushStatus, a failure also logged (with the cause a
  // database's failed flush or close kept, CBookDatabaseSet::CloseStatus).
  int FlushAll(int databaseNumber) override;
  // The outcome of the last FlushAll (0 before any): 0; status::kCacheFileFailed when a package
  // folder could not be synced; the sort order's status; status::kFailed when a database's flush
  // or close failed; or status::kSystemFileWrong when the store did not open again. Under the
  // store lock.
  int GetLastFlushStatus() const override { return m_lastFlushStatus; }
  // The request server's world over this connection, for a server that answers requests of
  // other addresses through it (ServeLocalRequest).
  CServerContext& GetServerContext() { return m_serverContext; }

  // --- Compaction (local_compaction.cpp). A compaction runs from BeginCompact until the
  // step that leaves nothing to import (or FlushAll); requests meanwhile get the waiting
  // reply. A package file is never lost: it is in the store, in "construct" or set aside
  // in "construct/failed/", and every failure is written to the error log. ---

  // Under the store lock: starts a compaction, unless an import runs (BeginImport):
  // status::kStoreBusy then, nothing touched. Ends an upload's open transfer (its calls are then
  // answered status::kStoreBusy). Brings the files set aside by earlier
  // compactions back into "construct", moves there every "P_*.pkg", "P_*.pkg2" and
  // "P_*.image" of each database's package folder (named after the database's folder, as
  // names of two databases collide) and every "*.pkg" and "*.image" directly in "package",
  // then empties the store (ClearDatabase). The number of files waiting in "construct",
  // leftovers of an interrupted compaction included. status::kCacheFileFailed when a file
  // cannot be moved (the files moved are moved back, the store is untouched);
  // status::kSystemFileWrong when the store cannot be emptied (the files wait in
  // "construct" for the next compaction); status::kStoreReadOnly, nothing moved, in a read-only
  // library (CheckStoreWritable).
  int BeginCompact() override;
  // Under the store lock: imports the next waiting file of "construct" that this compaction
  // has not tried yet (the books in name order, then the image packages) into database 1
  // through the upload cache: ".pkg2" as kind 4, so that its DOI stays, the others as kind
  // 1. 0 when it was imported (the file then leaves "construct"); otherwise the failing
  // status, the file set aside in "construct/failed/". status::kBadParameter, with nothing
  // touched, when no file waits.
  int CompactStep() override;
  // Under the store lock: rebuilds the store from its package files: a compaction run to its
  // end, then FlushAll. True when every package was imported again and the store opened;
  // false otherwise (the files that failed set aside and reported). Only database 1 is
  // rebuilt: false, with nothing touched, for any other number. A segmented package store in
  // "package" (package_store_scan.h) is read first: its records cannot become books, so it
  // stops the rebuild with false before anything changes, each record shorter than its first
  // word and the refusal written to the error log.
  bool ScanPackages(int databaseNumber) override;
  // Under the store lock: the store's deleted share of chapter rows, per mille.
  int GetRedundancy() override;
  // Under the store lock: closes the databases, deletes every file below "storage" and
  // every "*.pkg" and "*.image" directly in "package", empties the search-result cache
  // and creates database 1 again. 1 when database 1 is open again; 0 when a file could
  // not be deleted (nothing is created then, and what was not deleted stays) or the
  // store does not open, or the library is read-only (CheckStoreWritable: nothing is deleted).
  int ClearDatabase() override;
  // Under the store lock: installs the rights database's lock check, keeps the folders, loads
  // "rights.xml" of the data folder, sets the stylesheet folder to the program folder, keeps
  // server text, address and port, removes what killed saves left in the connection's folders
  // (RemoveTemporariesOfKilledSaves), and opens the local library on the data folder; a yes to its
  // question for a new store first makes the new store's files (MakeNewStoreFiles). The question
  // is never asked (a no) over a folder that holds book packages (HoldsBookPackages). Then makes
  // the store's folders (MakeStoreFolders). Outside a running compaction, a compaction that a kill
  // cut short is undone or finished around the open (PrepareCutCompaction, FinishCutCompaction),
  // the store it emptied made again without a question. True when the databases are usable;
  // false, with nothing made in a folder without a store unless a new one was wanted, when the
  // library refuses (CLocalLibrary::GetOpenFault says why) or the compaction cut short cannot be
  // undone or finished (the error log says why).
  bool Init(const CString& server, const CString& address, int port, const CString& programFolder,
            const CString& dataFolder) override;
  // Under the store lock: the chapter ids of the store's content index search.
  std::vector<int> GetTotal(const CString& expression) override;
  // Under the store lock: sets the importing flag; 0. status::kStoreBusy while a compaction runs;
  // status::kStoreReadOnly, the flag not set, in a read-only library (CheckStoreWritable).
  int BeginImport() override;
  // Under the store lock: clears the importing flag, unless a compaction holds it; 0.
  int EndImport() override;
  // Under the store lock: the node number, in the scheme named classType, of the class
  // that the catalogue record of the book of doi gives under "subject" of that type (the
  // scheme's unclassified node when the record has none); 0 when the book, its record,
  // the scheme or the class is missing.
  int GetClassId(const CString& classType, const CString& doi) override;
  // Under the store lock: the store's chapter id limit (0 without a local library).
  int GetChapterIdLimit() override;
  // Drops every compiled stylesheet, to be read again on next use; false.
  bool ResetTemplates() override;
  // The markers upload of every connection (SaveUserInfoRequest); status::kStoreReadOnly, nothing
  // sent, in a read-only library (CheckStoreWritable), which cannot keep them.
  int SaveUserInfo(const CString& data) override;

 private:
  // The open transfer's cache file of fileNumber; false when the transfer is not open or
  // did not make the number. Under m_cacheMutex.
  bool FindCacheFile(int transferNumber, int fileKind, int fileNumber, CString* path) REQUIRES(m_cacheMutex);
  // Appends the bytes to the held cache file; false when they cannot be written (the file then
  // cut back). Under m_cacheMutex.
  bool AppendToHeldFile(const BYTE* bytes, int length) REQUIRES(m_cacheMutex);
  // True when a compaction holds the cache (TakeCacheForCompaction) and the caller is not that
  // compaction. Under m_cacheMutex.
  bool CompactionHoldsCache() const REQUIRES(m_cacheMutex);
  // True when an upload's call is answered status::kStoreBusy: a compaction holds the cache, or
  // cut the transfer of the upload short (until the next ClearCache). Under m_cacheMutex.
  bool UploadMustWait() const REQUIRES(m_cacheMutex);
  // Gives the cache to the compaction that begins, so that no upload shares its transfers: an
  // upload's open transfer ends (UploadMustWait). status::kStoreBusy, nothing taken, while an
  // import runs (BeginImport); else 0. Under the store lock.
  int TakeCacheForCompaction() REQUIRES(CBookStore::GetLock());
  // Ends the compaction's hold on the cache, and its transfer if one is open; nothing when it
  // holds none. Any thread.
  void ReleaseCacheFromCompaction();
  // RemoveTemporariesOfKilledSaves of the data folder, under the cache's lock so that no cache
  // file is being replaced meanwhile. Under the store lock.
  void RemoveLeftoversOfKilledSaves() REQUIRES(CBookStore::GetLock());
  // Ends the open transfer, closing the held cache file. Under m_cacheMutex.
  void EndTransfer() REQUIRES(m_cacheMutex);
  // The held cache file when it is the one at path, taken from the transfer; else null, the held
  // file closed. Under m_cacheMutex.
  std::unique_ptr<orvi::File> TakeHeldFile(const CString& path) REQUIRES(m_cacheMutex);
  // ImportPackage with the DOI the book is to take (empty: the package's).
  int ImportCacheFile(int transferNumber, int fileKind, int fileNumber, int targetNumber, const CString& doi);
  // Imports the package file through the upload cache into database 1 (under the DOI its name
  // carries, if any), flushes database 1 so that its rows are committed and makes its new place
  // durable; 0, or the failing status. Under the store lock.
  int ReimportPackage(const CString& file) REQUIRES(CBookStore::GetLock());
  // Starts a run of compaction steps: requests get the waiting reply. Under the store lock.
  void StartCompaction();
  // Ends the running compaction: requests are served again. Under the store lock.
  void EndCompaction();
  // Ends a compaction that has nothing left to import, its journal removed. Under the store lock.
  void CompleteCompaction();
  // Before the store opens: reads the journal of a compaction cut short into *cut, undoes its
  // gathering (*cut is then kNone) or does its emptying of the store again. False, with the error
  // log saying why and the journal kept, when the journal is damaged or a step fails. Under the
  // store lock.
  bool PrepareCutCompaction(CompactionStep* cut) REQUIRES(CBookStore::GetLock());
  // Once the store is open: imports what the compaction cut (or one of an earlier version) left
  // in "construct" and commits it. True when the store is open after it. Under the store lock.
  bool FinishCutCompaction(CompactionStep cut) REQUIRES(CBookStore::GetLock());
  // The context's store as a local library; null when it is none.
  CLocalLibrary* LocalLibrary() const REQUIRES(CBookStore::GetLock());

  CLocalConnectionSettings m_settings;
  // The request server's world: this connection and the process's services, which live as long
  // as the connection (its destructor releases them).
  CConnectionHost<CDataSource> m_serverHost{*this};
  CServerContext m_serverContext;
  // The request services installed before m_serverContext's (null for the defaults).
  CRequestServices* m_previousServices;

  CMutex m_cacheMutex;
  int m_cacheCounter GUARDED_BY(m_cacheMutex) = 0;  // the last cache file number made
  bool m_transferOpen GUARDED_BY(m_cacheMutex) = false;
  int m_firstFileOfTransfer GUARDED_BY(m_cacheMutex) = 0;  // the open transfer's first file
  bool m_importRunning GUARDED_BY(m_cacheMutex) = false;
  bool m_compactionHoldsCache GUARDED_BY(m_cacheMutex) = false;   // from BeginCompact to its end
  bool m_uploadCutByCompaction GUARDED_BY(m_cacheMutex) = false;  // until the next upload's ClearCache
  ImportRefusal m_importRefusal GUARDED_BY(m_cacheMutex) = ImportRefusal::kNone;
  StoreStatus m_importCause GUARDED_BY(m_cacheMutex);
  // The newest cache file of the open transfer, kept open from NewCacheFile for its pieces and
  // its import, so that neither opens it again; closed when the transfer ends.
  struct HeldCacheFile {
    CString path;
    std::unique_ptr<orvi::File> file;
    int64_t length = 0;  // the bytes written through it
  };
  HeldCacheFile m_heldFile GUARDED_BY(m_cacheMutex);

  // The running compaction, under the store lock: the "construct" files it has tried, and those
  // still to try as "construct" was last listed, the next one last (listed once a run of steps,
  // since a listing a step makes a compaction of many books quadratic).
  bool m_compacting = false;
  std::set<CString> m_compactionTried;
  std::vector<CString> m_compactionWaiting;
  bool m_packageFolderDurable = false;  // database 1's package folder synced into its parents
  int m_lastFlushStatus = 0;            // GetLastFlushStatus, under the store lock
  // CLocalLibrary::IsReadOnly as the last Init left it; read without a lock by CheckStoreWritable.
  std::atomic<bool> m_storeReadOnly{false};
};

// Makes CDataSource::GetInstance(0) build a CLocalConnection with settings. Any thread;
// call at start-up.
void RegisterLocalConnection(const CLocalConnectionSettings& settings);
