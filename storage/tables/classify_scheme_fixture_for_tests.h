// Test support for classification schemes: scheme files in the in-memory file system, the
// real-shaped fixture, and the error log the scheme reports to.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/error_log.h"
#include "platform/utf.h"
#include "storage/tables/classify_scheme.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace orvi::test {

// The bytes of a text file as the system writes it: FF FE, then UTF-16LE.
inline std::string UnicodeFileBytes(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The real-shaped scheme file of the four classical divisions (unclassified id 9, root id 1,
// highest id 38, no ids 6 to 8), as bytes read from the source tree whatever file system is
// installed.
inline std::string PmwtFixtureBytes() {
  return ReadAll(GetPosixFileSystem(), SourceDir() + "/storage/tables/testdata/c_pmwt.xml");
}

// R(1) with A(2) holding B(3), and S(4) holding T(5); rows without a class go to 7.
constexpr std::u16string_view kSmallScheme =
    u"<classify unclassify='7'><item name='R' ID='1'><item name='A' ID='2'><item name='B' ID='3'/></item>"
    u"<item name='S' ID='4'><item name='T' ID='5'/></item></item></classify>";

// Each test runs on a fresh in-memory file system with the error log open in it.
class WithSchemeFiles : public WithFaultFileSystem {
 protected:
  static constexpr std::u16string_view kPath = u"/store/c_pmwt.xml";

  void SetUp() override { ASSERT_TRUE(CErrorLog::GetInstance()->Open(u"/log/error.log", CErrorLog::kFatal)); }
  void TearDown() override { CErrorLog::ReleaseInstance(); }

  // Writes a scheme file of text at path.
  void PutScheme(std::u16string_view text, std::u16string_view path = kPath) {
    m_fs.PutFile(Utf16ToUtf8(path), UnicodeFileBytes(text));
  }
  // A scheme loaded from text, or a test failure.
  void LoadScheme(CClassifyScheme* scheme, std::u16string_view text) {
    PutScheme(text);
    ASSERT_TRUE(scheme->Load(CString(kPath), u"PMWT"));
  }
  // What the error log holds so far, UTF-8.
  std::string Logged() const { return m_fs.GetFile("/log/error.log").value_or(""); }
};

}  // namespace orvi::test
