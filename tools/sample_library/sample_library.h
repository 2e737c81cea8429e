// The sample library of the offline mode: a store folder holding the sample books (the
// Analects, the Book of Songs, the Three Hundred Tang Poems), made from the npm package
// chinese-poetry, and the local account the reader logs in with.
//
// BuildSampleLibrary completes what is missing and leaves what is there, so a second run on a
// complete library reads no package file and imports nothing:
//  1. the store folder with what a new store starts with (MakeNewStoreFiles);
//  2. the local connection over it (StartLocalConnection);
//  3. the account: the per-user "offline_account.xml" is kept as it is and, when it does not
//     log in to this store, its account is made here or given its password (SetLocalAccount),
//     so that every library set up for the user takes the one file; when the file is missing, an
//     account of group 201 named after the user gets a random password and the file is written
//     (mode 0600); a file that exists but cannot be used is refused, left as it was. Then
//     checked by a log-in;
//  4. every sample book not yet in the store: its chapters paged, written as an e-book and its
//     image e-book (the page table) into private temporary files and imported through the
//     upload cache (ImportBookAsEbooks), then the store flushed, book by book; a book whose
//     import fails is dropped again (its text without its pictures), and the set-up stops there;
//  5. the package's licence, copied beside the store as kLicenceFileName when it is not there.
//
// At start-up of a set-up program, before any other thread uses the request server; the
// connection is closed again before it returns.
#pragma once

#include "platform/cstring.h"
#include "service/client/data_source.h"
#include "tools/book_package/book_package.h"

// The licence notice of the books' source, in the store folder.
inline constexpr char16_t kLicenceFileName[] = u"LICENSE.chinese-poetry";

struct CSampleLibraryFolders {
  CString packageFolder;  // the unpacked package, holding "dist/" and "LICENSE"
  CString dataFolder;     // the store folder
  CString profileFolder;  // the per-user folder: the account file, the cipher settings
  CString programFolder;  // the stylesheets
};

struct CSampleLibraryReport {
  int booksImported = 0;
  bool accountMade = false;  // a new account file was written
};

// Every folder ends in a separator. status::kOk with *report filled; otherwise the failing
// status with *problem saying what failed (what was done before it stays).
int BuildSampleLibrary(const CSampleLibraryFolders& folders, CSampleLibraryReport* report, CString* problem);

// Imports book through the connection as the set-up does: the text e-book, then its image e-book
// (SplitImagePackage), each through a private temporary file (UploadAndImportEbook). 0, or the
// failing status with *problem naming the book and the reason.
int ImportBookAsEbooks(CDataSource& connection, CBookPackage book, CString* problem);
