// Test support for the table layer: a fresh FaultFileSystem with the error log open on it, so
// that a test can read what the layer reported.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/error_log.h"
#include "tests/support/fault_file_system_fixture.h"

namespace orvi::test {

class WithTableLog : public WithFaultFileSystem {
 protected:
  static constexpr const char* kLogPath = "/log/error.log";

  void SetUp() override { ASSERT_TRUE(CErrorLog::GetInstance()->Open(CString::FromUtf8(kLogPath), CErrorLog::kFatal)); }
  void TearDown() override { CErrorLog::ReleaseInstance(); }

  // Everything logged so far (UTF-8).
  std::string Logged() const { return m_fs.GetFile(kLogPath).value_or(std::string()); }
  // True when some entry holds the text.
  bool WasLogged(const CString& text) const { return Logged().find(text.ToUtf8()) != std::string::npos; }
};

}  // namespace orvi::test
