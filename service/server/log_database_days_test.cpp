/*
 * Checks the naming and the range search on a fault file system, with the log folder and the time
 * zone set anew for each test.
 */
#include "service/server/log_database_days.h"

#include <gtest/gtest.h>

#include "common/date_time_text.h"
#include "service/library/log_database_folder.h"
#include "service/server/server_test_fixture.h"

namespace {

class LogDatabaseDaysTest : public orvi::test::WithFaultFileSystem {
 protected:
  // The folder is given without a final slash, yet the expected paths have one:
  // MakeLogDatabaseName adds none, so the folder setting has to.
  void SetUp() override { SetLogDatabaseFolder(u"/store/log"); }
  void TearDown() override { SetLogDatabaseFolder(u""); }

  orvi::test::ScopedTimeZone m_zone{"Asia/Taipei"};
};

TEST_F(LogDatabaseDaysTest, NamesFollowTheLocalDay) {
  // 2024-01-30 23:30 in Taipei is still the 30th there, the 30th 15:30 in UTC.
  EXPECT_EQ(MakeLogDatabaseName(TextToDateTime(u"2024-01-30 23:30:00")), u"/store/log/log_2024-01-30.mdb");
  EXPECT_EQ(MakeLogDatabaseName(TextToDateTime(u"2024-01-31 00:00:00")), u"/store/log/log_2024-01-31.mdb");
}

TEST_F(LogDatabaseDaysTest, ARangeTakesExactlyTheExistingFilesOfItsDays) {
  // The last three names are decoys: the .txt fails the pattern, the one in sub lies too deep, and
  // "Log_" sorts before "log_".
  for (const char* name :
       {"log_2024-01-29.mdb", "log_2024-01-30.mdb", "log_2024-02-01.mdb", "log_2024-02-02.mdb", "log_2024-02-03.mdb",
        "log_2024-01-31.txt", "sub/log_2024-01-31.mdb", "Log_2024-01-31.mdb"}) {
    m_fs.PutFile(std::string("/store/log/") + name, "x");
  }
  // Start's hour is later than end's, yet both days count whole, since only the dates reach the
  // names.
  const int64_t start = TextToDateTime(u"2024-01-30 18:00:00");
  const int64_t end = TextToDateTime(u"2024-02-02 08:00:00");
  EXPECT_EQ(FindLogDatabasesOfRange(start, end),
            (std::vector<CString>{u"/store/log/log_2024-01-30.mdb", u"/store/log/log_2024-02-01.mdb",
                                  u"/store/log/log_2024-02-02.mdb"}));
  EXPECT_EQ(FindLogDatabasesOfRange(start, start), std::vector<CString>{u"/store/log/log_2024-01-30.mdb"});
  // With the times swapped the lower bound is the greater one, so no path passes both.
  EXPECT_TRUE(FindLogDatabasesOfRange(end, start).empty());
  SetLogDatabaseFolder(u"");
  EXPECT_TRUE(FindLogDatabasesOfRange(start, end).empty());
}

}  // namespace
