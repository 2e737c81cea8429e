// Test support of the request server's tests: the made-up session key, a fake
// connection, a rights database loaded from a text on the fault file system, and a
// well-formedness check through xmllint.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/cipher_settings.h"
#include "common/scoped_lock.h"
#include "common/xsl_template_cache.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/utf.h"
#include "service/client/stub_data_source.h"
#include "service/library/book_store.h"
#include "service/library/query_result_cache.h"
#include "service/server/account_password.h"
#include "service/server/connection_host.h"
#include "service/server/rights_database.h"
#include "service/server/server_context.h"
#include "service/server/session_cipher.h"
#include "tests/support/fault_file_system_fixture.h"

namespace orvi::test {

// The session key and pad text of the tests; made up (tools/make_password_vectors.py).
inline CCipherSettings TestCipherSettings() {
  CCipherSettings settings;
  const BYTE key[16] = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78, 0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
  std::copy(std::begin(key), std::end(key), std::begin(settings.sessionKey));
  settings.padText = u"Pad.Txt!";
  return settings;
}

// Installs the test key, code page 936 and the cheapest hash costs for its lifetime.
class ScopedServerSettings {
 public:
  ScopedServerSettings() {
    SetSessionCipherSettings(TestCipherSettings());
    SetAnsiCodePage(kCodePageGbk);
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  }
  ~ScopedServerSettings() {
    ClearSessionCipherSettings();
    SetPasswordHashCosts(kDefaultPasswordHashOps, kDefaultPasswordHashMemBytes);
  }
};

// A connection that does nothing; it gives the rights database a data folder for the
// logs and a copy-limit ceiling, and answers GetClassId with classId, recording each call.
class FakeServerConnection : public CStubDataSource {
 public:
  void SetCopyLimitCeiling(int ceiling) { m_copyLimitCeiling = ceiling; }
  void SetSessionLimit(int limit) { m_sessionLimit = limit; }
  int GetClassId(const CString& classType, const CString& doi) override {
    classIdCalls.emplace_back(classType, doi);
    return classId;
  }

  int classId = 0;
  std::vector<std::pair<CString, CString>> classIdCalls;  // (class type, DOI) of each call
};

// The server's world over a test's connection (none when null) and the process's rights
// database and caches, with services (when given) in place of its own request services. Get
// makes it afresh, so that it follows a database released and loaded again.
class TestServerContext {
 public:
  explicit TestServerContext(CDataSource* connection = nullptr, CRequestServices* services = nullptr)
      : m_services(services) {
    if (connection) m_host.emplace(*connection);
  }
  CServerContext& Get() {
    m_context.emplace(m_host ? &*m_host : nullptr, *CRightsDatabase::GetInstance(), *CQueryResultCache::GetInstance(),
                      *CXslTemplateCache::GetInstance(), m_services);
    return *m_context;
  }

 private:
  CRequestServices* m_services;
  std::optional<CConnectionHost<CDataSource>> m_host;
  std::optional<CServerContext> m_context;
};

// Sets TZ for its lifetime and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
      m_old = old;
      m_hadOld = true;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (m_hadOld) setenv("TZ", m_old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::string m_old;
  bool m_hadOld = false;
};

// The IPv4 address a.b.c.d, first number most significant.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return (a << 24) | (b << 16) | (c << 8) | d; }

inline constexpr char kRightsPath[] = "/data/rights.xml";

// Each test runs on a fresh fault file system with the settings above and a fresh
// rights database, released afterwards.
class RightsTest : public WithFaultFileSystem {
 protected:
  void TearDown() override { CRightsDatabase::Release(); }

  // A text file's bytes: the byte-order mark and the text in UTF-16LE.
  static std::string Utf16FileBytes(std::u16string_view text) {
    std::string bytes("\xFF\xFE", 2);
    orvi::AppendUtf16LE(&bytes, text);
    return bytes;
  }
  // rights.xml as UTF-16LE with the byte-order mark.
  static std::string RightsFileBytes(std::u16string_view xml) { return Utf16FileBytes(xml); }
  void PutRights(std::u16string_view xml) { m_fs.PutFile(kRightsPath, RightsFileBytes(xml)); }
  std::string RightsOnDisk() const { return m_fs.GetFile(kRightsPath).value_or("(missing)"); }
  // The database given, for code the lock analysis cannot follow into (the operations of a
  // table, run by a body that holds the store lock): checks that the caller holds that lock.
  static CRightsDatabase& Held(CRightsDatabase& database) ASSERT_CAPABILITY(CBookStore::GetLock()) {
    CBookStore::GetLock().AssertHeld();
    return database;
  }
  // Writes rights.xml and loads it into the database.
  CRightsDatabase& LoadRights(std::u16string_view xml) {
    PutRights(xml);
    CScopedLock hold(&CBookStore::GetLock());
    CRightsDatabase& database = *CRightsDatabase::GetInstance();
    EXPECT_EQ(database.Load(CString::FromUtf8(kRightsPath)), 1);
    return database;
  }

  ScopedServerSettings m_settings;
};

// RightsTest with a fake connection of the data folder "/data" (its logs under
// "/data/log/"), the time zone UTC and a fake clock at 2011-03-31 12:00:00.
class ConnectedRightsTest : public RightsTest {
 protected:
  static constexpr int64_t kTestNow = 1301572800;

  ConnectedRightsTest() {
    CDataSource::SetFactory(ConnectionKind::kLocal, [] { return new FakeServerConnection; });
    m_connection = static_cast<FakeServerConnection*>(CDataSource::GetInstance(0));
    m_connection->Init(u"", u"", 0, u"/program", u"/data");
    m_server.emplace(m_connection);
  }
  ~ConnectedRightsTest() override {
    delete m_connection;
    CDataSource::SetFactory(ConnectionKind::kLocal, nullptr);
  }
  // RightsTest's LoadRights, the database then answering for the fake connection.
  CRightsDatabase& LoadRights(std::u16string_view xml) {
    CRightsDatabase& database = RightsTest::LoadRights(xml);
    m_server->Get();
    return database;
  }
  // The log file's text, empty when it does not exist.
  std::string LogFile(const char* name) const { return m_fs.GetFile(std::string("/data/log/") + name).value_or(""); }
  // A UTF-16 log's lines after its byte-order mark; empty when it does not exist or has no mark.
  CString Utf16LogFile(const char* name) const {
    const std::string bytes = LogFile(name);
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return {};
    return CString(orvi::LoadUtf16LE(bytes.data() + 2, (bytes.size() - 2) / 2));
  }

  ScopedTimeZone m_zone{"UTC"};
  orvi::ScopedFakeClock m_clock{kTestNow};
  FakeServerConnection* m_connection = nullptr;
  std::optional<TestServerContext> m_server;  // over m_connection
};

// Passes when xmllint accepts the text, wrapped in one element, as well-formed XML.
inline ::testing::AssertionResult IsWellFormedXml(const CString& fragment) {
  const std::string bytes = "<fragment>" + Utf16ToUtf8(fragment.view()) + "</fragment>";
  FILE* lint = popen("xmllint --noout - 2>/dev/null", "w");
  if (lint == nullptr) return ::testing::AssertionFailure() << "xmllint cannot be started";
  const bool written = fwrite(bytes.data(), 1, bytes.size(), lint) == bytes.size();
  const int status = pclose(lint);
  if (written && status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xmllint refuses: " << fragment;
}

}  // namespace orvi::test
