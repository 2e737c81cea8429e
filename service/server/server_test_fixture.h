// Test support of the request server's tests: the made-up session key, a fake
// connection, a rights database loaded from a text on the fault file system, and a
// well-formedness check through xmllint.
#pragma once

#include <gtest/gtest.h>

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "common/cipher_settings.h"
#include "platform/code_page.h"
#include "platform/utf.h"
#include "service/client/stub_data_source.h"
#include "service/server/account_password.h"
#include "service/server/rights_database.h"
#include "service/server/session_cipher.h"
#include "tests/support/fault_file_system_fixture.h"

namespace orvi::test {

// The session key and pad text of the tests; made up (tools/make_password_vectors.py).
inline CCipherSettings TestCipherSettings() {
  CCipherSettings settings;
  const BYTE key[16] = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                        0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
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
// Access log and a copy-limit ceiling.
class FakeServerConnection : public CStubDataSource {
 public:
  void SetCopyLimitCeiling(int ceiling) { m_copyLimitCeiling = ceiling; }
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

inline constexpr char kRightsPath[] = "/data/rights.xml";

// Each test runs on a fresh fault file system with the settings above and a fresh
// rights database, released afterwards.
class RightsTest : public WithFaultFileSystem {
 protected:
  void TearDown() override { CRightsDatabase::Release(); }

  // rights.xml as UTF-16LE with the byte-order mark.
  static std::string RightsFileBytes(std::u16string_view xml) {
    std::string bytes("\xFF\xFE", 2);
    for (char16_t u : xml) {
      bytes += static_cast<char>(u & 0xFF);
      bytes += static_cast<char>(u >> 8);
    }
    return bytes;
  }
  void PutRights(std::u16string_view xml) { m_fs.PutFile(kRightsPath, RightsFileBytes(xml)); }
  std::string RightsOnDisk() const { return m_fs.GetFile(kRightsPath).value_or("(missing)"); }
  // Writes rights.xml and loads it into the database.
  CRightsDatabase& LoadRights(std::u16string_view xml) {
    PutRights(xml);
    CRightsDatabase& database = *CRightsDatabase::GetInstance();
    EXPECT_EQ(database.Load(CString::FromUtf8(kRightsPath)), 1);
    return database;
  }

  ScopedServerSettings m_settings;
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
