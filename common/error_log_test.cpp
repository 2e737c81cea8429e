/*
 * Exercises the shared log on files in a temporary folder: silence before opening, exact entry
 * bytes, appending, cutting and failed opens. The log outlives a single test, so the fixture
 * releases it after each one and the next begins without file or level. File contents are compared
 * whole, which also catches stray entries.
 */
#include "common/error_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::ReadFileBytes;

class ErrorLogTest : public ::testing::Test {
 protected:
  // TearDown runs before m_folder is destroyed, so the log has closed its file by the time the
  // folder goes.
  void TearDown() override { CErrorLog::ReleaseInstance(); }
  orvi::test::TempFolder m_folder;
};

TEST_F(ErrorLogTest, WritesNothingUntilOpened) {
  CErrorLog* log = CErrorLog::GetInstance();
  EXPECT_EQ(log, CErrorLog::GetInstance());
  EXPECT_FALSE(log->IsEnabled(CErrorLog::kFatal));
  log->Fatal(u"表被破坏--%s", u"books");  // must not crash or create anything
  std::vector<orvi::DirEntry> entries;
  ASSERT_TRUE(orvi::GetFileSystem().List(m_folder.path(), &entries));
  EXPECT_TRUE(entries.empty());
}

TEST_F(ErrorLogTest, EntryIsTagThenUtf8MessageAppended) {
  const std::string path = m_folder.Join("log/error.log");  // the folder is made on open
  CErrorLog* log = CErrorLog::GetInstance();
  ASSERT_TRUE(log->Open(CString::FromUtf8(path), CErrorLog::kFatal));
  log->Fatal(u"列索引被破坏--%s--%d", u"metadata", 7);
  log->Fatal(u"%s", u"");  // an empty message still writes the tag
  // The tag has 13 units and is padded to 15 columns, which accounts for the two spaces after each
  // line break.
  EXPECT_EQ(ReadFileBytes(path), "\n  [FATAL]   => 列索引被破坏--metadata--7\n  [FATAL]   => ");

  // Reopening appends; a mask without the fatal bit writes nothing.
  log->Close();
  log->Fatal(u"closed");
  // The mask holds bits 1, 2 and 8 but not 4, so a check for a nonzero mask alone would let the
  // entry through.
  ASSERT_TRUE(log->Open(CString::FromUtf8(path), 1 | 2 | 8));
  log->Fatal(u"disabled");
  ASSERT_TRUE(log->Open(CString::FromUtf8(path), CErrorLog::kFatal));
  log->Fatal(u"x%d", 1);
  EXPECT_EQ(ReadFileBytes(path), "\n  [FATAL]   => 列索引被破坏--metadata--7\n  [FATAL]   => \n  [FATAL]   => x1");
}

TEST_F(ErrorLogTest, LongMessagesAreCutWithoutSplittingAPair) {
  const std::string path = m_folder.Join("error.log");
  CErrorLog* log = CErrorLog::GetInstance();
  ASSERT_TRUE(log->Open(CString::FromUtf8(path), CErrorLog::kFatal));
  const std::u16string pair = u"\U00020000";  // one character, two units, 4 UTF-8 bytes
  const std::string pair8 = "\xF0\xA0\x80\x80";
  const std::string tag = "\n  [FATAL]   => ";

  // In the second case the pair sits at units 1022 and 1023, so the message drops to 1022 units;
  // in the third it sits at 1021 and 1022 and fits, leaving out only the c.
  struct Case {
    std::u16string message;
    std::string expected;
  } cases[] = {
      {std::u16string(1023, u'a') + u"b", std::string(1023, 'a')},
      {std::u16string(1022, u'a') + pair, std::string(1022, 'a')},  // the pair would straddle the cut
      {std::u16string(1021, u'a') + pair + u"c", std::string(1021, 'a') + pair8},
      // 1023 CJK units need 3069 bytes: nothing is lost to a byte limit.
      {std::u16string(1100, u'表'),
       [] {
         std::string s;
         for (int i = 0; i < 1023; ++i) s += "表";
         return s;
       }()},
  };
  std::string expected;
  for (const Case& c : cases) {
    log->Fatal(u"%s", c.message);
    expected += tag + c.expected;
  }
  EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(ErrorLogTest, OpenFailureLeavesTheLogClosed) {
  ASSERT_TRUE(orvi::GetFileSystem().MakeFolder(m_folder.Join("taken")));
  CErrorLog* log = CErrorLog::GetInstance();
  // A folder already holds this name, so opening it as a file fails.
  EXPECT_FALSE(log->Open(CString::FromUtf8(m_folder.Join("taken")), CErrorLog::kFatal));
  EXPECT_FALSE(log->IsEnabled(CErrorLog::kFatal));
  log->Fatal(u"nothing");
}

TEST_F(ErrorLogTest, ReleaseMakesANewEmptyLog) {
  const std::string path = m_folder.Join("error.log");
  ASSERT_TRUE(CErrorLog::GetInstance()->Open(CString::FromUtf8(path), CErrorLog::kFatal));
  CErrorLog::ReleaseInstance();
  CErrorLog* fresh = CErrorLog::GetInstance();
  EXPECT_FALSE(fresh->IsEnabled(CErrorLog::kFatal));
  fresh->Fatal(u"after release");
  // The first log created the file and wrote nothing to it; its being empty shows that the entry
  // after the release was dropped.
  EXPECT_EQ(ReadFileBytes(path), "");
}

}  // namespace
