#include "service/client/stylesheet_file_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/xml_access.h"
#include "tests/support/test_paths.h"

namespace {

// A stylesheet writing text before the value of /r/@v.
std::string Sheet(const std::string& text) {
  return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
         "<xsl:output method='text'/><xsl:template match='/'>" +
         text + "<xsl:value-of select='/r/@v'/></xsl:template></xsl:stylesheet>";
}

class StylesheetFileCacheTest : public ::testing::Test {
 protected:
  // Writes the file and sets its modification time secondsAgo in the past, so that two writes
  // differ in time even on a file system of coarse times.
  void Write(const std::string& bytes, int secondsAgo) {
    std::ofstream(m_file, std::ios::binary) << bytes;
    std::filesystem::last_write_time(m_file,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
  }
  static std::string Apply(const CXslStylesheetPtr& stylesheet) {
    std::string bytes;
    EXPECT_TRUE(stylesheet->TransformToBytes(*LoadXmlString(u"<r v='x'/>"), &bytes));
    return bytes;
  }

  orvi::test::TempFolder m_folder;
  std::string m_file = m_folder.Join("page.xsl");
  CString m_path = CString::FromUtf8(m_file);
  CStylesheetFileCache m_cache;
};

TEST_F(StylesheetFileCacheTest, KeepsTheCompiledStylesheetUntilTheFileChanges) {
  Write(Sheet("old "), 20);
  const CXslStylesheetPtr first = m_cache.Get(m_path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(m_cache.Get(m_path), first);
  EXPECT_EQ(Apply(first), "old x");

  // Same size, other time: read again.
  Write(Sheet("new "), 10);
  const CXslStylesheetPtr edited = m_cache.Get(m_path);
  ASSERT_NE(edited, nullptr);
  EXPECT_NE(edited, first);
  EXPECT_EQ(Apply(edited), "new x");
  EXPECT_EQ(Apply(first), "old x");  // a caller's stylesheet stays usable

  // Same time, other size: read again too.
  Write(Sheet("newer "), 10);
  EXPECT_EQ(Apply(m_cache.Get(m_path)), "newer x");
}

TEST_F(StylesheetFileCacheTest, AMissingOrBrokenFileGivesNothingUntilItIsMended) {
  EXPECT_EQ(m_cache.Get(m_path), nullptr);
  Write("<xsl:stylesheet", 20);
  EXPECT_EQ(m_cache.Get(m_path), nullptr);
  Write(Sheet(""), 10);
  ASSERT_NE(m_cache.Get(m_path), nullptr);
  std::filesystem::remove(m_file);
  EXPECT_EQ(m_cache.Get(m_path), nullptr);
}

using StylesheetFileCacheConcurrencyTest = StylesheetFileCacheTest;

TEST_F(StylesheetFileCacheConcurrencyTest, ThreadsShareOneStylesheet) {
  Write(Sheet("t "), 20);
  const CXslStylesheetPtr expected = m_cache.Get(m_path);
  std::vector<std::thread> threads;
  std::vector<int> same(4, 0);
  for (int& count : same) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) count += m_cache.Get(m_path) == expected;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const int count : same) EXPECT_EQ(count, 50);
}

}  // namespace
