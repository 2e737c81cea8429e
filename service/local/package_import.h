// The import of an uploaded cache file into the store: a package becomes a book (its "metadata"
// row, one "content" row per chapter and the package file moved under the book's package path),
// an image package is put beside its book's package, a user data file is copied into "home".
//
// Uploaded files are opened read-only, so a failed import leaves the cache file byte for byte as
// it was, and in place. A failure leaves no row of the book it was importing.
//
// Threads: every function holds the store lock (re-entrant) for its whole run.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/cstring.h"
#include "platform/file_system.h"
#include "service/library/book_store.h"
#include "service/library/import_refusal.h"
#include "service/local/store_files.h"

// Imports the cache file at cachePath of the kind (any kind but 3, 4 and 5 is a container
// package). For a package, target is the database that receives the book; for kind 3 the
// number of the user data file, which is written as "home/U_%08d.data" of the store's base
// folder (the cache file stays).
//
// A package's "metadata" entry is UTF-16 text after its byte-order mark, or a ZIP archive
// holding that text. Its "//book/metadata" element names the book's DOI (kind 5 makes a new
// one), unless doi is given: the book then takes doi, whatever the package names (compaction
// keeps a kind-5 book's DOI so). The book's old rows go and the new ones are added
// (ImportVolumeMetadata), then each
// manifest item of a chapter type, and the cache file is moved over the book's package path. What
// an import that was never committed left at the new row (a package of either kind, an image
// package) is deleted before that move, so that the book reads only its own files.
// A re-imported book's old package file is deleted, and an image package beside it moves to
// the new package's side, once the rows that replace them are committed (the next clean close
// of the databases, CBookDatabaseSet::AfterCommit): a kill before leaves the old rows with their
// files. An image package ("__OKB.TYPE" holds "__OKB.IMAGE") is moved beside
// the package of its book, in the database that holds the book.
//
// What the import reads into memory is bounded: the "metadata" entry and its inflated payload
// by kMaxMetadataBytes (package_metadata_text.h), the manifest by kMaxManifestBytes; a pack file
// is read whole at its open (no more than its size) and a container's chapters one at a time.
//
// status::kOk; status::kBadParameter, with *refusal (when given) saying why, when the file does
// not open, its metadata is missing, too large, damaged or not XML, the DOI is missing or holds
// "/", ":", "#" or a blank, the manifest is missing, too large or not XML, an image package has
// no book, a row cannot be added, a left file of the row cannot be deleted, the move fails or
// (kind 3) the copy fails. The cache file then
// stays where it was and the store holds no new row of the book. A re-imported book that fails
// once its old rows are gone stays out of the store; its old package file is kept, for
// compaction to bring back.
//
// cacheFile, when given, is the file at cachePath open already (the upload's own handle): a pack
// file is read through it, never written, with no open of its own. It is closed before the move,
// and a failing close fails the import (it may be the first report of a write that failed).
//
// *cause (when given) is success, or for a refusal what failed below the import where the
// package, the store or the file layer said: the file layer's failure with its operation, file
// and errno (an open, read, close or the move), damage the package's checks found, after the
// cache file's path, or for a refused row why the store refused it (GetRowRefusal), after the
// database's file.
int ImportPackageFile(CBookStore& store, const CString& cachePath, int kind, int target, const CString& doi = {},
                      std::unique_ptr<orvi::File> cacheFile = nullptr, ImportRefusal* refusal = nullptr,
                      StoreStatus* cause = nullptr);

// The most bytes of a package's "manifest" entry: one item per chapter.
inline constexpr int64_t kMaxManifestBytes = int64_t{16} << 20;

// Replaces the book's "metadata" row: the book of doi is deleted from the database that holds it
// (with its chapters), and a row is added to database n with the record's title, class, sort
// text and, as its data and index text, the XML of the parent of the first "metadata" element.
// The title is the "title" child's text, with the "serial" attribute and a blank before it and a
// blank and the "volumns" attribute after it when they are not empty; "无题" when it is empty.
// status::kOk; status::kBadParameter when the text is not XML, has no "metadata" element or doi
// is not a book DOI (nothing deleted then), or when database n refuses the row (the old rows
// are gone then).
int ImportVolumeMetadata(CBookStore& store, const CString& doi, int databaseNumber, const CString& metadataXml);
