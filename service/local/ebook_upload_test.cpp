/*
 * Runs e-book uploads through a local connection on the fixture's file system and looks at what
 * reaches the import. Some tests put a lambda in m_importer to capture the cache file or to notice
 * that the import ran at all; the others put ImportPackageFile there, so that real packages are
 * accepted or refused. Faults set on m_fs make a chosen read or write fail.
 */
#include "service/local/ebook_upload.h"

#include <gtest/gtest.h>

#include <string>

#include "common/error_log.h"
#include "common/status_codes.h"
#include "platform/utf.h"
#include "service/library/book_store.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/local/package_import.h"
#include "tools/book_package/package_writers.h"

namespace {

using orvi::test::FsCall;
using orvi::test::WithLocalConnection;

class EbookUploadTest : public WithLocalConnection {
 protected:
  void SetUp() override {
    WithLocalConnection::SetUp();
    m_fs.PutFolder("/upload");
  }
};

// The cache file that reaches the import holds the file byte for byte, at and around the
// piece size (one piece, two pieces, none).
TEST_F(EbookUploadTest, TheImportGetsTheWholeFileAroundThePieceSize) {
  std::string imported;
  CString importedFile;
  m_importer = [&](CBookStore&, const CString& file, int kind, int target, const CString&, std::unique_ptr<orvi::File>,
                   ImportRefusal*, StoreStatus*) {
    EXPECT_EQ(kind, kEbookFileKind);
    EXPECT_EQ(target, kEbookTargetDatabase);
    importedFile = file;
    imported = m_fs.GetFile(orvi::Utf16ToUtf8(file)).value_or("");
    return status::kOk;
  };
  // These sizes upload in 1, 1, 2, 3 and 0 pieces; the last piece of the third is a single byte,
  // and that of the fourth is 3 bytes.
  for (const size_t size :
       {kEbookPieceSize - 1, kEbookPieceSize, kEbookPieceSize + 1, 2 * kEbookPieceSize + 3, size_t{0}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 7);
    m_fs.PutFile("/upload/b.okb", bytes);
    // Matches none of the sizes, so an import that never ran cannot pass for one that got the
    // right file, not even the empty one.
    imported = "unread";
    EXPECT_EQ(UploadAndImportEbook(*m_connection, u"/upload/b.okb"), status::kOk);
    // The import is handed the cache file, not the source path, which ends with ".okb".
    EXPECT_TRUE(importedFile.EndsWith(u".pkg"));
    EXPECT_EQ(imported.size(), size);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both strings, which can exceed
    // a megabyte.
    EXPECT_TRUE(imported == bytes);
  }
}

TEST_F(EbookUploadTest, AnEbookOfTheWriterBecomesABookOfTheStore) {
  // Held for the whole test because the store is also queried directly below, not only through the
  // connection.
  CScopedLock hold(&CBookStore::GetLock());
  m_importer = ImportPackageFile;
  CBookPackage book;
  book.doi = u"lunyu";
  book.metadataXml = MakeBookMetadataXml({u"lunyu", u"論語", u"孔子弟子", u"經部", u"lunyu"});
  book.chapters = {{u"c1", kMediaDocument, u"學而第一", MakeChapterMarkup(u"學而第一", {u"子曰：學而時習之。"})}};
  ASSERT_EQ(WriteBookPackage(book, PackageFormat::kEbook, u"/upload/lunyu.okb"), status::kOk);
  EXPECT_EQ(UploadAndImportEbook(*m_connection, u"/upload/lunyu.okb"), status::kOk);
  EXPECT_EQ(CBookStore::GetInstance()->FindDatabaseOfDoi(u"lunyu"), 1);
  // The import's own refusal comes back as it is: a file that is no package.
  m_fs.PutFile("/upload/bad.okb", "not a package");
  EXPECT_EQ(UploadAndImportEbook(*m_connection, u"/upload/bad.okb"), status::kBadParameter);
}

// A refusal keeps its status and says why, to the caller and in the error log; the next import
// that succeeds clears the reason.
TEST_F(EbookUploadTest, ARefusedImportNamesItsReason) {
  CScopedLock hold(&CBookStore::GetLock());
  m_importer = ImportPackageFile;
  CErrorLog::GetInstance()->Open(u"/errors.log", CErrorLog::kFatal);
  CBookPackage book;
  // The writer accepts the colon in this DOI, as the next assertion on it shows, so the refusal
  // can come only from the import.
  book.doi = u"lun:yu";
  book.metadataXml = MakeBookMetadataXml({u"lun:yu", u"論語", {}, {}, {}});
  book.chapters = {{u"c1", kMediaDocument, u"一", MakeChapterMarkup(u"一", {u"學而時習之"})}};
  ASSERT_EQ(WriteBookPackage(book, PackageFormat::kEbook, u"/upload/colon.okb"), status::kOk);
  CEbookUpload upload;
  // Upload and import are called separately here because UploadAndImportEbook returns the status
  // alone and drops the refusal.
  ASSERT_EQ(UploadEbook(*m_connection, u"/upload/colon.okb", upload), status::kOk);
  ImportRefusal refusal = ImportRefusal::kNone;
  EXPECT_EQ(ImportUploadedEbook(*m_connection, upload, &refusal), status::kBadParameter);
  EXPECT_EQ(refusal, ImportRefusal::kBadDoi);
  // A result below 1 means that no database holds the DOI: the refused book left nothing behind in
  // the store.
  EXPECT_LT(CBookStore::GetInstance()->FindDatabaseOfDoi(u"lun:yu"), 1);
  const std::string log = m_fs.GetFile("/errors.log").value_or("");
  EXPECT_NE(log.find(CString(u"导入包被拒绝(-202):" + CString(ImportRefusalText(ImportRefusal::kBadDoi))).ToUtf8()),
            std::string::npos)
      << log;

  book.doi = u"lunyu";
  book.metadataXml = MakeBookMetadataXml({u"lunyu", u"論語", {}, {}, {}});
  ASSERT_EQ(WriteBookPackage(book, PackageFormat::kEbook, u"/upload/lunyu.okb"), status::kOk);
  // The same CEbookUpload is used again; the upload overwrites its numbers with those of the new
  // transfer.
  ASSERT_EQ(UploadEbook(*m_connection, u"/upload/lunyu.okb", upload), status::kOk);
  EXPECT_EQ(ImportUploadedEbook(*m_connection, upload, &refusal), status::kOk);
  // refusal still held kBadDoi when it was passed in, so this shows that a successful import
  // resets it.
  EXPECT_EQ(refusal, ImportRefusal::kNone);
  EXPECT_EQ(m_connection->GetImportRefusal(), 0);
  // The log is a shared instance, so it is released here rather than left open on this test's file
  // for the tests that follow.
  CErrorLog::ReleaseInstance();
}

// A refusal caused below the import carries the cause to the caller and the error log: the
// file, the operation and the system's words.
TEST_F(EbookUploadTest, ARefusalCausedBelowTheImportSaysWhatFailed) {
  m_importer = ImportPackageFile;
  CErrorLog::GetInstance()->Open(u"/errors.log", CErrorLog::kFatal);
  m_fs.PutFile("/upload/bad.okb", "not a package");
  CEbookUpload upload;
  ASSERT_EQ(UploadEbook(*m_connection, u"/upload/bad.okb", upload), status::kOk);
  // Set only after the upload, which reads the source file itself and would otherwise be the one
  // to fail.
  m_fs.FailCall(FsCall::kRead, 1, EIO);
  CString cause;
  // The status is the same one a file that is no package gets, so only the cause tells a failed
  // read from bad content.
  EXPECT_EQ(ImportUploadedEbook(*m_connection, upload, nullptr, &cause), status::kBadParameter);
  m_fs.ClearFaults();
  // The cause has the form "read of '<path>...: Input/output error". Only its first 9 and last 20
  // units are compared, which leaves out the cache file's path between them.
  EXPECT_EQ(cause.Left(9), u"read of '");
  EXPECT_EQ(cause.Right(20), u": Input/output error");
  const std::string log = m_fs.GetFile("/errors.log").value_or("");
  CErrorLog::ReleaseInstance();
  EXPECT_NE(log.find(cause.ToUtf8()), std::string::npos) << log;
  // The connection still holds the cause after the import returns, and default names word it the
  // same way as the call above, which used them too.
  EXPECT_EQ(m_connection->GetImportCause({}), cause);
}

TEST_F(EbookUploadTest, AFailureStopsBeforeTheImport) {
  bool importRan = false;
  m_importer = [&](CBookStore&, const CString&, int, int, const CString&, std::unique_ptr<orvi::File>, ImportRefusal*,
                   StoreStatus*) {
    importRan = true;
    return status::kOk;
  };
  // The missing file fails at the open, before the connection is asked for a transfer.
  EXPECT_EQ(UploadAndImportEbook(*m_connection, u"/upload/missing.okb"), status::kFileNotFound);

  // Ten bytes more than a piece make two pieces, so the first is written before the failure and a
  // cut cache file exists that must not be imported.
  m_fs.PutFile("/upload/b.okb", std::string(kEbookPieceSize + 10, 'x'));
  m_fs.FailCallsFrom(FsCall::kWrite, 2);  // the second piece cannot be appended
  EXPECT_EQ(UploadAndImportEbook(*m_connection, u"/upload/b.okb"), status::kCacheFileFailed);
  m_fs.Heal();
  // Covers both failures above, since the flag is never reset between them.
  EXPECT_FALSE(importRan);
}

}  // namespace
