// The upload cache of the local connection: the transfer, its numbered files and the
// import that ends it.
#include <memory>
#include <utility>

#include "common/error_log.h"
#include "common/file_util.h"
#include "common/path_text.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/file_system.h"
#include "service/library/book_store.h"
#include "service/library/failure_report.h"
#include "service/local/local_connection.h"
#include "service/local/store_files.h"

int CLocalConnection::ClearCache(int& transferNumber) {
  if (const int readOnly = CheckStoreWritable(); readOnly != 0) return readOnly;
  CMutexLock lock(m_cacheMutex);
  // The running import reads a cache file: the folder must stay as it is.
  if (m_importRunning || CompactionHoldsCache()) return status::kStoreBusy;
  // A new transfer: an upload that a compaction cut short is over.
  if (!m_compactionHoldsCache) m_uploadCutByCompaction = false;
  EndTransfer();
  if (!DeleteMatchingFiles(m_serverContext.Log(), m_dataFolder + u"cache", u"*")) return status::kCacheFileFailed;
  m_transferOpen = true;
  m_firstFileOfTransfer = m_cacheCounter + 1;
  transferNumber = kTransferNumber;
  return 0;
}

int CLocalConnection::NewCacheFile(int transferNumber, int fileKind, int& fileNumber) {
  CMutexLock lock(m_cacheMutex);
  if (UploadMustWait()) return status::kStoreBusy;
  if (!m_transferOpen || transferNumber != kTransferNumber) return status::kBadParameter;
  m_cacheCounter += 1;
  const CString path = MakeCacheFileName(m_dataFolder, fileKind, m_cacheCounter);
  // Made empty in place, with no file beside it to rename over (an empty file has no
  // half-written state); a link planted at path is refused rather than followed to another file.
  std::unique_ptr<orvi::File> file =
      orvi::GetFileSystem().Open(ToFsPath(path), orvi::OpenMode::kTruncate, nullptr, orvi::OpenLinks::kRefuse);
  if (!file) {
    EndTransfer();
    return status::kCacheFileFailed;
  }
  m_heldFile = {path, std::move(file), 0};
  fileNumber = m_cacheCounter;
  return 0;
}

int CLocalConnection::WriteCacheFile(int transferNumber, int fileKind, int fileNumber, int, int length,
                                     const BYTE* bytes) {
  CMutexLock lock(m_cacheMutex);
  if (UploadMustWait()) return status::kStoreBusy;
  CString path;
  if (!FindCacheFile(transferNumber, fileKind, fileNumber, &path)) return status::kBadParameter;
  if (length < 0 || (length > 0 && !bytes)) return status::kBadParameter;
  // Only a file that NewCacheFile made is appended to; a deleted one is not made again. The held
  // file serves while it is the one at path; one moved or replaced since is not written to.
  if (path == m_heldFile.path && !m_heldFile.file->IsAt(ToFsPath(path))) m_heldFile = {};
  const bool appended = path == m_heldFile.path ? AppendToHeldFile(bytes, length)
                                                : AppendToExistingFile(bytes, length, path) == 1;
  if (!appended) {
    EndTransfer();
    return status::kCacheFileFailed;
  }
  return 0;
}

bool CLocalConnection::AppendToHeldFile(const BYTE* bytes, int length) {
  if (!AppendAt(*m_heldFile.file, m_heldFile.length, bytes, static_cast<size_t>(length))) return false;
  m_heldFile.length += length;
  return true;
}

int CLocalConnection::CopyCacheFile(int transferNumber, int fileKind, int fileNumber, const CString& path) {
  CMutexLock lock(m_cacheMutex);
  if (UploadMustWait()) return status::kStoreBusy;
  CString cacheFile;
  if (!FindCacheFile(transferNumber, fileKind, fileNumber, &cacheFile)) return status::kBadParameter;
  // The new content is renamed over the file: a handle held on the old one would write to nothing.
  if (cacheFile == m_heldFile.path) m_heldFile = {};
  const std::unique_ptr<CByteBlock> source = ReadFileBlock(path);
  if (!source) return status::kNoConnection;
  if (WriteFileData(source->data.get(), source->length, cacheFile, 1) != 1) return status::kCacheFileFailed;
  return 0;
}

int CLocalConnection::ImportPackage(int transferNumber, int fileKind, int fileNumber, int targetNumber) {
  {
    CMutexLock lock(m_cacheMutex);
    if (UploadMustWait()) return status::kStoreBusy;
  }
  return ImportCacheFile(transferNumber, fileKind, fileNumber, targetNumber, CString());
}

int CLocalConnection::ImportCacheFile(int transferNumber, int fileKind, int fileNumber, int targetNumber,
                                      const CString& doi) {
  CScopedLock hold(&CBookStore::GetLock());
  if (const int readOnly = CheckStoreWritable(); readOnly != 0) return readOnly;
  CString cacheFile;
  std::unique_ptr<orvi::File> opened;
  {
    CMutexLock lock(m_cacheMutex);
    if (!FindCacheFile(transferNumber, fileKind, fileNumber, &cacheFile)) return status::kBadParameter;
    opened = TakeHeldFile(cacheFile);
    EndTransfer();
    m_importRunning = true;
  }
  // The running mark goes however the importer ends, so that later transfers can start.
  struct RunningMark {
    CLocalConnection* connection;
    ~RunningMark() {
      CMutexLock lock(connection->m_cacheMutex);
      connection->m_importRunning = false;
    }
  } mark{this};
  CBookStore* store = m_serverContext.Store();
  ImportRefusal refusal = ImportRefusal::kNone;
  StoreStatus cause;
  const int imported = store && m_settings.importer ? m_settings.importer(*store, cacheFile, fileKind, targetNumber,
                                                                          doi, std::move(opened), &refusal, &cause)
                                                    : status::kBadParameter;
  if (imported != 0) {
    m_serverContext.Log().Fatal(u"导入包被拒绝(%d):%s--%s%s", imported, ImportRefusalText(refusal), cacheFile,
                                cause.ok() ? CString() : u"--" + ReportFailure(cause).message);
  }
  CMutexLock lock(m_cacheMutex);
  m_importRefusal = refusal;
  m_importCause = cause;
  return imported;
}

int CLocalConnection::GetImportRefusal() {
  CMutexLock lock(m_cacheMutex);
  return static_cast<int>(m_importRefusal);
}

CString CLocalConnection::GetImportCause(const orvi::FsOperationNames& names) {
  CMutexLock lock(m_cacheMutex);
  return m_importCause.Text(names);
}

bool CLocalConnection::FindCacheFile(int transferNumber, int fileKind, int fileNumber, CString* path) {
  if (!m_transferOpen || transferNumber != kTransferNumber) return false;
  if (fileNumber < m_firstFileOfTransfer || fileNumber > m_cacheCounter) return false;
  *path = MakeCacheFileName(m_dataFolder, fileKind, fileNumber);
  return true;
}

std::unique_ptr<orvi::File> CLocalConnection::TakeHeldFile(const CString& path) {
  HeldCacheFile held = std::move(m_heldFile);
  m_heldFile = {};
  // A file deleted, moved or replaced since is not the one at path: the importer opens path then.
  if (held.path != path || !held.file || !held.file->IsAt(ToFsPath(path))) return nullptr;
  return std::move(held.file);
}

void CLocalConnection::EndTransfer() {
  m_transferOpen = false;
  m_heldFile = {};
}

void CLocalConnection::RemoveLeftoversOfKilledSaves() {
  CMutexLock lock(m_cacheMutex);
  RemoveTemporariesOfKilledSaves(m_dataFolder);
}

bool CLocalConnection::CompactionHoldsCache() const {
  // The compaction's own calls come from its steps, which hold the store lock throughout.
  return m_compactionHoldsCache && !CBookStore::IsLockHeld();
}

bool CLocalConnection::UploadMustWait() const {
  return CompactionHoldsCache() || (m_uploadCutByCompaction && !CBookStore::IsLockHeld());
}

int CLocalConnection::TakeCacheForCompaction() {
  // An import between BeginImport and EndImport goes on.
  if (m_importing.load() && !m_compacting) return status::kStoreBusy;
  CMutexLock lock(m_cacheMutex);
  // An upload's open transfer ends here: its later calls are told to wait rather than refused.
  if (m_transferOpen && !m_compactionHoldsCache) m_uploadCutByCompaction = true;
  EndTransfer();
  m_compactionHoldsCache = true;
  return 0;
}

void CLocalConnection::ReleaseCacheFromCompaction() {
  CMutexLock lock(m_cacheMutex);
  if (!m_compactionHoldsCache) return;
  // A step that failed may have left its transfer open.
  EndTransfer();
  m_compactionHoldsCache = false;
}
