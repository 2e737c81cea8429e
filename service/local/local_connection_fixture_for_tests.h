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

  // Uploads the book as a package of kind and imports it into database 1, as the reader does.
  void ImportBook(const CBookPackage& book, int kind) {
    static constexpr char16_t kUploadPath[] = u"/upload/book";
    const PackageFormat format = kind == kCacheKindContainer ? PackageFormat::kContainer : PackageFormat::kPackFile;
    ASSERT_EQ(WriteBookPackage(book, format, kUploadPath), status::kOk);
    int transfer = 0;
    int file = 0;
    ASSERT_EQ(m_connection->ClearCache(transfer), 0);
    ASSERT_EQ(m_connection->NewCacheFile(transfer, kind, file), 0);
    ASSERT_EQ(m_connection->CopyCacheFile(transfer, kind, file, kUploadPath), 0);
    ASSERT_EQ(m_connection->ImportPackage(transfer, kind, file, 1), 0);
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
