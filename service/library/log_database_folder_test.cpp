/*
 * Sets the process-wide log folder to Unix and Windows style paths and reads it back, expecting a
 * separator to be added just where a non-empty path lacks one.
 */
#include "service/library/log_database_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(LogDatabaseFolderTest, EndsWithOneSeparatorAndEmptyStaysEmpty) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"/lib/log", u"/lib/log/"},
      {u"/lib/log/", u"/lib/log/"},
      {u"C:\\lib\\log\\", u"C:\\lib\\log\\"},
      {u"", u""},  // never the root
  };
  for (const auto& [folder, expected] : cases) {
    SetLogDatabaseFolder(folder);
    EXPECT_EQ(GetLogDatabaseFolder(), expected) << CString(folder);
  }
}

}  // namespace
