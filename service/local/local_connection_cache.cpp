// The upload cache of the local connection: the transfer, its numbered files and the
// import that ends it.
#include "common/file_util.h"
#include "common/path_text.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/file_system.h"
#include "service/library/book_store.h"
#include "service/local/local_connection.h"
#include "service/local/store_files.h"

namespace {

// Makes the file at path empty, creating it when missing. It is opened in place, with no file
// beside it to rename over (an empty file has no half-written state), and a link planted at
// path is refused rather than followed to another file.
bool MakeEmptyFile(const CString& path) {
  const std::unique_ptr<orvi::File> file =
      orvi::GetFileSystem().Open(ToFsPath(path), orvi::OpenMode::kTruncate, nullptr, orvi::OpenLinks::kRefuse);
  return file && file->Close().ok();
}

}  // namespace

int CLocalConnection::ClearCache(int& transferNumber) {
  CMutexLock lock(m_cacheMutex);
  // The running import reads a cache file: the folder must stay as it is.
  if (m_importRunning) return status::kStoreBusy;
  EndTransfer();
  if (!DeleteMatchingFiles(m_dataFolder + u"cache", u"*")) return status::kCacheFileFailed;
  m_transferOpen = true;
  m_firstFileOfTransfer = m_cacheCounter + 1;
  transferNumber = kTransferNumber;
  return 0;
}

int CLocalConnection::NewCacheFile(int transferNumber, int fileKind, int& fileNumber) {
  CMutexLock lock(m_cacheMutex);
  if (!m_transferOpen || transferNumber != kTransferNumber) return status::kBadParameter;
  m_cacheCounter += 1;
  if (!MakeEmptyFile(MakeCacheFileName(m_dataFolder, fileKind, m_cacheCounter))) {
    EndTransfer();
    return status::kCacheFileFailed;
  }
  fileNumber = m_cacheCounter;
  return 0;
}

int CLocalConnection::WriteCacheFile(int transferNumber, int fileKind, int fileNumber, int, int length,
                                     const BYTE* bytes) {
  CMutexLock lock(m_cacheMutex);
  CString path;
  if (!FindCacheFile(transferNumber, fileKind, fileNumber, &path)) return status::kBadParameter;
  if (length < 0 || (length > 0 && !bytes)) return status::kBadParameter;
  // Only a file that NewCacheFile made is appended to; a deleted one is not made again.
  if (AppendToExistingFile(bytes, length, path) != 1) {
    EndTransfer();
    return status::kCacheFileFailed;
  }
  return 0;
}

int CLocalConnection::CopyCacheFile(int transferNumber, int fileKind, int fileNumber, const CString& path) {
  CMutexLock lock(m_cacheMutex);
  CString cacheFile;
  if (!FindCacheFile(transferNumber, fileKind, fileNumber, &cacheFile)) return status::kBadParameter;
  const std::unique_ptr<CByteBlock> source = ReadFileBlock(path);
  if (!source) return status::kNoConnection;
  if (WriteFileData(source->data.get(), source->length, cacheFile, 1) != 1) return status::kCacheFileFailed;
  return 0;
}

int CLocalConnection::ImportPackage(int transferNumber, int fileKind, int fileNumber, int targetNumber) {
  return ImportCacheFile(transferNumber, fileKind, fileNumber, targetNumber, CString());
}

int CLocalConnection::ImportCacheFile(int transferNumber, int fileKind, int fileNumber, int targetNumber,
                                      const CString& doi) {
  CScopedLock hold(&CBookStore::GetLock());
  CString cacheFile;
  {
    CMutexLock lock(m_cacheMutex);
    if (!FindCacheFile(transferNumber, fileKind, fileNumber, &cacheFile)) return status::kBadParameter;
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
  CBookStore* store = CBookStore::GetInstance();
  if (!store || !m_settings.importer) return status::kBadParameter;
  return m_settings.importer(*store, cacheFile, fileKind, targetNumber, doi);
}

bool CLocalConnection::FindCacheFile(int transferNumber, int fileKind, int fileNumber, CString* path) {
  if (!m_transferOpen || transferNumber != kTransferNumber) return false;
  if (fileNumber < m_firstFileOfTransfer || fileNumber > m_cacheCounter) return false;
  *path = MakeCacheFileName(m_dataFolder, fileKind, fileNumber);
  return true;
}

void CLocalConnection::EndTransfer() { m_transferOpen = false; }
