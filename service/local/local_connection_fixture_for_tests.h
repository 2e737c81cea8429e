// Test support of the local connection: a fault file system holding a store folder "/data"
// with rights.xml and the "PMWT" classes, a program folder "/program", and the request
// server's services and factories installed as the start-up installs them. Of the handlers
// only the log-in is registered: any other verb (ZPM_METADATA, a search) is answered as an
// unknown one, status::kBadParameter; a test that sends them starts the offline mode itself
// (StartLocalConnection). TearDown removes everything again, so each test starts afresh.
//
// Accounts of rights.xml (password "secret", hashed): 11 "reader" (group 201) and 13
// "second" (group 201) of client 1 "Local" (access 1, ranges 127.0.0.1 only); 12 "public"
// (group 204). The clock stands at 2011-03-31 12:00:00 UTC.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "common/error_log.h"
#include "common/xml_escape.h"
#include "platform/clock.h"
#include "service/library/local_library.h"
#include "service/local/local_connection.h"
#include "service/local/local_start.h"
#include "service/local/package_import.h"
#include "service/request/request_services.h"
#include "service/server/account_password.h"
#include "service/server/login_response.h"
#include "service/server/request_handlers.h"
#include "service/server/server_test_fixture.h"
#include "service/server/session_token.h"
#include "storage/tables/classify_scheme_fixture_for_tests.h"
#include "storage/tables/classify_scheme_registry.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tools/book_package/package_writers.h"

namespace orvi::test {

inline constexpr char kLocalRightsPath[] = "/data/rights.xml";

// rights.xml of the fixture with the stored password form given.
inline std::string LocalRightsBytes(const CString& storedPassword) {
  const CString password = EscapeXmlAttribute(storedPassword);
  const CString xml =
      u"<rights SessionID=\"100\" maxID=\"20\" maxInterval=\"3600\"><clients>"
      u"<client id=\"1\" name=\"Local\" access=\"1\" maxUser=\"5\">"
      u"<ip sub=\"\" start=\"127.0.0.1\" end=\"127.0.0.1\"/></client></clients><users>"
      u"<user id=\"11\" client=\"1\" name=\"reader\" group=\"201\" user_number=\"1\" password=\"" +
      password +
      u"\"/>"
      u"<user id=\"12\" client=\"1\" name=\"public\" group=\"204\" user_number=\"1\" password=\"" +
      password +
      u"\"/>"
      u"<user id=\"13\" client=\"1\" name=\"second\" group=\"201\" user_number=\"1\" password=\"" +
      password +
      u"\"/>"
      u"</users><blacklist/></rights>";
  return UnicodeFileBytes(xml.view());
}

// Removes what the offline start installs (handlers, token reader, request services, the
// factories, the class schemes, the session cipher) and puts the default hash costs back.
inline void ClearOfflineStart() {
  for (RequestHandlerKind kind :
       {RequestHandlerKind::kLogin, RequestHandlerKind::kContent, RequestHandlerKind::kData,
        RequestHandlerKind::kClassify, RequestHandlerKind::kSearch, RequestHandlerKind::kHistory,
        RequestHandlerKind::kStat, RequestHandlerKind::kAdmin}) {
    SetRequestHandlerFactory(kind, {});
  }
  CDataSource::SetSessionTokenParser({});
  SetRequestServices(nullptr);
  CDataSource::SetFactory(ConnectionKind::kLocal, {});
  CBookStore::SetFactory({});
  CClassifySchemeRegistry::ReleaseInstance();
  ClearSessionCipherSettings();
  SetPasswordHashCosts(kDefaultPasswordHashOps, kDefaultPasswordHashMemBytes);
}

// The fault file system with the store folder, before any connection exists.
class WithLocalStoreFolder : public WithFaultFileSystem {
 protected:
  void SetUp() override {
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    m_fs.PutFile(kLocalRightsPath, LocalRightsBytes(HashAccountPassword(u"secret")));
    m_fs.PutFile("/data/c_pmwt.xml", PmwtFixtureBytes());
    m_fs.PutFolder("/program/xslt");
  }
  void TearDown() override { ClearOfflineStart(); }

  ScopedTimeZone m_zone{"UTC"};
  orvi::ScopedFakeClock m_clock{1301572800};
};

// The store folder with a local connection made and initialised as the start-up does, the
// test cipher settings installed.
class WithLocalConnection : public WithLocalStoreFolder {
 protected:
  void SetUp() override {
    WithLocalStoreFolder::SetUp();
    SetSessionCipherSettings(TestCipherSettings());
    SetAnsiCodePage(kCodePageGbk);
    RegisterLoginHandler();
    RegisterSessionTokenParser();
    CLocalConnectionSettings settings;
    settings.confirmation = [](const CString&) { return true; };
    settings.importer = [this](CBookStore& store, const CString& file, int kind, int target, const CString& doi,
                               std::unique_ptr<orvi::File> opened, ImportRefusal* refusal, StoreStatus* cause) {
      return m_importer ? m_importer(store, file, kind, target, doi, std::move(opened), refusal, cause) : 0;
    };
    settings.specialClientVersion = kSpecialVersion;
    RegisterLocalConnection(settings);
    InstallLocalLibrary();
    m_connection.reset(static_cast<CLocalConnection*>(CDataSource::GetInstance(0)));
    ASSERT_NE(m_connection, nullptr);
    ASSERT_TRUE(m_connection->Init(u"", u"127.0.0.1", 0, u"/program", u"/data"));
  }
  void TearDown() override {
    m_connection.reset();
    WithLocalStoreFolder::TearDown();
  }

  // The reader started again on the store folder, as after a kill or a power cut: a new store
  // and connection, initialised as the start-up does. False when the store does not open.
  bool Restart() {
    m_connection.reset();
    CBookStore::ReleaseInstance();
    m_connection.reset(static_cast<CLocalConnection*>(CDataSource::GetInstance(0)));
    return m_connection && m_connection->Init(u"", u"127.0.0.1", 0, u"/program", u"/data");
  }

  // Logs "reader" in as the application does; the user id.
  int LogInReader() {
    int length = 0;
    CString token;
    return m_connection->Login(u"reader", u"secret", CLocalConnection::kProductName, m_connection->GetSessionNumber(),
                               201, 1006028, length, token, u"");
  }

  static constexpr int32_t kSpecialVersion = 2000001;
  PackageImporter m_importer;
  std::unique_ptr<CLocalConnection> m_connection;
};

// Copies the file at path in as the next cache file of kind, through a new transfer, and imports
// it into database 1, as an upload does (ClearCache, NewCacheFile, CopyCacheFile, ImportPackage).
inline void CopyInAndImport(CLocalConnection& connection, int kind, const CString& path) {
  int transfer = 0;
  int file = 0;
  ASSERT_EQ(connection.ClearCache(transfer), 0);
  ASSERT_EQ(connection.NewCacheFile(transfer, kind, file), 0);
  ASSERT_EQ(connection.CopyCacheFile(transfer, kind, file, path), 0);
  ASSERT_EQ(connection.ImportPackage(transfer, kind, file, 1), 0);
}

// What the store holds of a book.
enum class BookState {
  kAbsent,      // no book of the DOI is listed
  kReadable,    // listed, and its chapter "c1" reads from its package
  kUnreadable,  // listed, but its chapter does not read
};

// A book of the DOI and title with one chapter, "c1".
inline CBookPackage OneChapterBook(const CString& doi, const CString& title) {
  CBookPackage book;
  book.doi = doi;
  book.metadataXml = MakeBookMetadataXml({doi, title, u"佚名", u"經部", doi});
  book.chapters = {{u"c1", kMediaDocument, u"第一", MakeChapterMarkup(u"第一", {u"學而時習之" + title})}};
  return book;
}

// A local connection that imports packages for real, with the error log at "/errors.log" and
// the upload folder "/upload".
class WithImportingLocalConnection : public WithLocalConnection {
 protected:
  void SetUp() override {
    WithLocalConnection::SetUp();
    m_importer = ImportPackageFile;
    m_fs.PutFolder("/upload");
    CErrorLog::GetInstance()->Open(u"/errors.log", CErrorLog::kFatal);
  }
  void TearDown() override {
    CErrorLog::ReleaseInstance();
    WithLocalConnection::TearDown();
  }

  static constexpr char16_t kUploadPath[] = u"/upload/book";

  // Writes the book at kUploadPath as a package of kind.
  static void WriteUpload(const CBookPackage& book, int kind) {
    const PackageFormat format = kind == kCacheKindContainer ? PackageFormat::kContainer : PackageFormat::kPackFile;
    ASSERT_EQ(WriteBookPackage(book, format, kUploadPath), status::kOk);
  }

  // Uploads the package at kUploadPath through the cache and imports it into database 1 as a
  // package of kind, as the reader does; 0, or the first failing status.
  int ImportUpload(int kind) {
    int transfer = 0;
    int file = 0;
    int result = m_connection->ClearCache(transfer);
    if (result == 0) result = m_connection->NewCacheFile(transfer, kind, file);
    if (result == 0) result = m_connection->CopyCacheFile(transfer, kind, file, kUploadPath);
    return result == 0 ? m_connection->ImportPackage(transfer, kind, file, 1) : result;
  }

  // What database 1 of the process's store holds of the book of doi; title, when given, is
  // set to the book's title.
  static BookState StateOfBook(const CString& doi, CString* title = nullptr) REQUIRES(CBookStore::GetLock()) {
    CBookStore* store = CBookStore::GetInstance();
    CString listed;
    if (store->GetBookIdAndTitle(1, doi, listed) < 0) return BookState::kAbsent;
    if (title) *title = listed;
    std::unique_ptr<BYTE[]> bytes;
    int length = 0;
    CString mimeType;
    const bool reads = store->FetchResource(doi + u"/c1", bytes, length, mimeType) == 0 && length > 0;
    return reads ? BookState::kReadable : BookState::kUnreadable;
  }

  // Uploads the book as a package of kind and imports it into database 1, as the reader does.
  void ImportBook(const CBookPackage& book, int kind) {
    WriteUpload(book, kind);
    ASSERT_EQ(ImportUpload(kind), 0);
  }
  // ImportBook, then an image package of the same book, which goes beside its package.
  void ImportBookWithImages(const CBookPackage& book, int kind) {
    ImportBook(book, kind);
    CBookPackage images = book;
    images.packageType = kPackageTypeImage;
    ImportBook(images, kCacheKindContainer);
  }
};

}  // namespace orvi::test
