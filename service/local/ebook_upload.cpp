/*
 * Copies an e-book file piece by piece into a connection's upload cache and then has the
 * connection import that cache file. The transfer and file numbers that the upload obtains are
 * what ties the two halves together, so the import must follow an upload that returned 0, on the
 * same connection.
 */
#include "service/local/ebook_upload.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/path_text.h"
#include "common/status_codes.h"
#include "platform/file_system.h"

int UploadEbook(CDataSource& connection, const CString& path, CEbookUpload& upload) {
  const std::unique_ptr<orvi::File> file = orvi::GetFileSystem().Open(ToFsPath(path), orvi::OpenMode::kRead);
  if (!file) return status::kFileNotFound;
  const int64_t size = file->Size();
  if (size < 0) return status::kFailed;

  int& transfer = upload.transfer;
  int& fileNumber = upload.fileNumber;
  // Only a negative result is a failure here, while the calls after it report success as exactly
  // 0.
  if (const int cleared = connection.ClearCache(transfer); cleared < 0) return cleared;
  if (const int made = connection.NewCacheFile(transfer, kEbookFileKind, fileNumber); made != 0) return made;

  std::vector<BYTE> piece(kEbookPieceSize);
  // Rounds up: 0xA0000 bytes make one piece and 0xA0001 make two. An empty file makes none, so its
  // cache file is created but never written to.
  const auto pieces =
      static_cast<int>((size + static_cast<int64_t>(kEbookPieceSize) - 1) / static_cast<int64_t>(kEbookPieceSize));
  for (int k = 0; k < pieces; ++k) {
    const int64_t at = static_cast<int64_t>(k) * static_cast<int64_t>(kEbookPieceSize);
    const auto wanted = static_cast<size_t>(std::min<int64_t>(size - at, static_cast<int64_t>(kEbookPieceSize)));
    // A short read counts as a failure too, for instance when the file shrank after its size was
    // taken.
    if (file->ReadAt(at, piece.data(), wanted) != static_cast<int64_t>(wanted)) return status::kFailed;
    const int written =
        connection.WriteCacheFile(transfer, kEbookFileKind, fileNumber, k, static_cast<int>(wanted), piece.data());
    if (written != 0) return written;
  }
  return 0;
}

int ImportUploadedEbook(CDataSource& connection, const CEbookUpload& upload, ImportRefusal* refusal, CString* cause,
                        const orvi::FsOperationNames& names) {
  const int imported =
      connection.ImportPackage(upload.transfer, kEbookFileKind, upload.fileNumber, kEbookTargetDatabase);
  // The connection is asked for its reason only after a failure; success writes kNone over
  // whatever the caller's variable held.
  if (refusal) {
    *refusal = imported == 0 ? ImportRefusal::kNone : static_cast<ImportRefusal>(connection.GetImportRefusal());
  }
  if (cause) *cause = imported == 0 ? CString() : connection.GetImportCause(names);
  return imported;
}

int UploadAndImportEbook(CDataSource& connection, const CString& path) {
  CEbookUpload upload;
  const int uploaded = UploadEbook(connection, path, upload);
  return uploaded != 0 ? uploaded : ImportUploadedEbook(connection, upload);
}
