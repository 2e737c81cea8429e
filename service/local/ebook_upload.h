// The import of one e-book file through a connection's upload cache, as the e-book import
// command and the sample-library set-up both do it, without any window: a new transfer
// (ClearCache), one cache file of kind 1 (NewCacheFile), the file's bytes in pieces of
// kEbookPieceSize (WriteCacheFile) and the import into database 1 (ImportPackage).
//
// The file is never read whole: one buffer of a piece's size. Any thread that may use the
// connection.
#pragma once

#include <cstddef>

#include "platform/cstring.h"
#include "service/client/data_source.h"
#include "service/library/import_refusal.h"

inline constexpr size_t kEbookPieceSize = 0xA0000;
// The cache file kind of a container package, and the database that receives the book.
inline constexpr int kEbookFileKind = 1;
inline constexpr int kEbookTargetDatabase = 1;

// A finished upload: the transfer and its cache file, ready for ImportUploadedEbook.
struct CEbookUpload {
  int transfer = 0;
  int fileNumber = 0;
};

// Uploads the file at path into a new transfer. 0 when every piece arrived; otherwise the
// first failing status: status::kFileNotFound when the file cannot be opened, status::kFailed
// when it cannot be read whole, else the connection's status of the step that failed. A failed
// piece stops the upload there, so no cut file is ever imported.
int UploadEbook(CDataSource& connection, const CString& path, CEbookUpload& upload);

// Imports an uploaded file into database 1: the connection's ImportPackage status, with
// *refusal (when given) the connection's reason for a refusal (kNone when it knows none) and
// *cause (when given) what failed below it, the operation in names' words (GetImportCause; ""
// when it knows none).
int ImportUploadedEbook(CDataSource& connection, const CEbookUpload& upload, ImportRefusal* refusal = nullptr,
                        CString* cause = nullptr, const orvi::FsOperationNames& names = {});

// UploadEbook, then ImportUploadedEbook when the upload succeeded.
int UploadAndImportEbook(CDataSource& connection, const CString& path);
