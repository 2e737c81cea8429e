/*
 * Runs the statistics over fixture days in a fault file system and compares the XML text they
 * give. The fixture supplies the log folder, a rights database with one client, and a fixed clock
 * that decides which day GetToday opens. Because today's database outlives a single call, each
 * test releases it before its file system goes.
 */
#include "service/server/log_database.h"

#include <gtest/gtest.h>

#include "common/date_time_text.h"
#include "common/scoped_lock.h"
#include "platform/sqlite_database.h"
#include "service/library/book_store.h"
#include "service/library/log_database_folder.h"
#include "service/server/server_test_fixture.h"
#include "service/server/stat_test_fixture.h"

namespace {

using orvi::test::FsCall;

// The fixture days in /store/log/ of the fault file system.
class LogDatabaseTest : public orvi::test::RightsTest {
 protected:
  void SetUp() override {
    orvi::test::PutStatDays(m_fs, "/store/log/");
    SetLogDatabaseFolder(u"/store/log/");
    LoadRights(
        uR"(<rights SessionID="1" maxID="20" maxInterval="600"><clients>
      <client id="4" name="open" access="2" maxUser="5"/></clients><users/></rights>)");
  }
  // Today's database goes first, while the file system it was opened on still exists; the base
  // class then takes down the rest.
  void TearDown() override {
    CLogDatabase::ReleaseToday();
    SetLogDatabaseFolder(u"");
    RightsTest::TearDown();
  }

  static int64_t At(const char16_t* text) { return TextToDateTime(text); }

  // Members are initialized in this order, and the times below are converted from local text, so
  // the zone has to be set before them.
  orvi::test::ScopedTimeZone m_zone{"UTC"};
  // Noon of a day that has a fixture file; whole days added to it stay at noon.
  orvi::ScopedFakeClock m_clock{At(u"2024-02-01 12:00:00")};
  const int64_t m_start = At(u"2024-01-30 00:00:00");
  const int64_t m_end = At(u"2024-02-02 23:59:59");
};

// Of the 5 counted for 'a', 3 come from 2024-02-01 and 2 from earlier days. 'a' and 'A' stay
// separate keywords, larger numbers come first, and equal numbers are not put in text order: 'A'
// stands before '=cmd'.
TEST_F(LogDatabaseTest, KeywordsOfTheRangeAreSummedOverItsDays) {
  EXPECT_EQ(CLogDatabase::KeywordStats({u"Open", {}}, m_start, m_end),
            u"<keywords><item keyword='a' number='5' /><item keyword='x,&quot;y&quot;' number='4' />"
            u"<item keyword='&lt;b&amp;&apos;' number='2' /><item keyword='A' number='1' />"
            u"<item keyword='=cmd|&apos; /C calc&apos;!A0' number='1' /><item keyword='two&#10;lines' number='1' />"
            u"<item keyword='@x' number='1' /><item keyword='-1' number='1' /></keywords>");
  EXPECT_EQ(CLogDatabase::KeywordStats({{}, u"wu"}, m_start, m_end),
            u"<keywords><item keyword='x,&quot;y&quot;' number='4' /><item keyword='a' number='3' />"
            u"<item keyword='=cmd|&apos; /C calc&apos;!A0' number='1' /><item keyword='-1' number='1' /></keywords>");
  // Values reach the query only bound: these select nothing.
  for (const char16_t* hostile : {u"x' OR '1'='1", u"Open'; DROP TABLE tblLog; --"}) {
    EXPECT_EQ(CLogDatabase::KeywordStats({hostile, {}}, m_start, m_end), u"<keywords></keywords>");
  }
  // The same keyword under another client: these 50 must not leak into the 5 of "Open".
  EXPECT_EQ(CLogDatabase::KeywordStats({u"Other", {}}, m_start, m_end),
            u"<keywords><item keyword='a' number='50' /></keywords>");
}

TEST_F(LogDatabaseTest, EditorRowsPerUserAndDayOrPerClientAndAccount) {
  CScopedLock hold(&CBookStore::GetLock());
  // Only the account is set, so items are per day and their first text is the account name. No
  // client is called "li", hence client_id -1.
  const CString perDay = CLogDatabase::EditorStats(*CRightsDatabase::GetInstance(), {{}, u"li"}, m_start, m_end);
  EXPECT_NE(perDay.Find(u"<item client_id='-1'><Client>li</Client><Under>2024-1-30</Under><User></User>"
                        u"<Time>1小時0分0秒</Time><ModifySearch>0</ModifySearch>"),
            -1)
      << perDay;
  // The days must come out in date order, which the position of each day's text in the result
  // shows.
  EXPECT_LT(perDay.Find(u"<Under>2024-1-30</Under>"), perDay.Find(u"<Under>2024-2-1</Under>"));
  EXPECT_LT(perDay.Find(u"<Under>2024-2-1</Under>"), perDay.Find(u"<Under>2024-2-2</Under>"));
  // A day without any editing time still gets an item, here for its 3 replacements.
  EXPECT_NE(perDay.Find(u"<Under>2024-2-2</Under><User></User><Time>0小時0分0秒</Time>"
                        u"<ModifySearch>0</ModifySearch><ReplaceSearch>0</ReplaceSearch><SingleModify>0</SingleModify>"
                        u"<SingleReplace>0</SingleReplace>"
                        u"<Modify>0</Modify><Replace>3</Replace></item></stat>"),
            -1)
      << perDay;
  // Nothing is selected, so li's days merge into one item per client: 1 hour 2 minutes 5 seconds,
  // against 1 hour for 30 January alone.
  const CString all = CLogDatabase::EditorStats(*CRightsDatabase::GetInstance(), {}, m_start, m_end);
  // Clients are found by name ignoring case; "Other" is no client.
  EXPECT_TRUE(
      all.StartsWith(u"<stat><item client_id='4'><Client>Open</Client><Under>li</Under><User></User>"
                     u"<Time>1小時2分5秒</Time>"))
      << all;
  EXPECT_NE(all.Find(u"<item client_id='-1'><Client>Other</Client><Under>zhao</Under><User></User>"
                     u"<Time>0小時0分0秒</Time><ModifySearch>7</ModifySearch>"),
            -1)
      << all;
}

TEST_F(LogDatabaseTest, TodayIsKeptOpenAndReopenedWhenTheDayChanges) {
  CLogDatabase& today = CLogDatabase::GetToday();
  EXPECT_EQ(today.GetPath(), u"/store/log/log_2024-02-01.mdb");
  EXPECT_TRUE(today.IsOpen());
  // A query of today alone opens no file of its own.
  const int64_t opens = m_fs.CallCount(FsCall::kOpen);
  // Start and end are the same moment, so the range is the one file that today's connection
  // already holds; the unchanged open count proves that it was used.
  EXPECT_EQ(CLogDatabase::KeywordStats({u"Open", {}}, At(u"2024-02-01 08:00:00"), At(u"2024-02-01 08:00:00")),
            u"<keywords><item keyword='a' number='3' /><item keyword='&lt;b&amp;&apos;' number='2' /></keywords>");
  EXPECT_EQ(m_fs.CallCount(FsCall::kOpen), opens);
  EXPECT_EQ(&CLogDatabase::GetToday(), &today);

  // One day on, the name of now differs from the recorded path, so the next GetToday opens the new
  // file.
  m_clock.Advance(86400);
  EXPECT_EQ(CLogDatabase::GetToday().GetPath(), u"/store/log/log_2024-02-02.mdb");
  m_clock.Advance(86400 * 5);  // no file of that day: nothing is connected, nothing is made
  EXPECT_FALSE(CLogDatabase::GetToday().IsOpen());
  EXPECT_FALSE(m_fs.GetFile("/store/log/log_2024-02-07.mdb").has_value());
}

TEST_F(LogDatabaseTest, ADamagedOrLockedDayCountsForNothingAndTheOthersStillCount) {
  // 4096 bytes that are no SQLite database: this day fails on its content.
  m_fs.PutFile("/store/log/log_2024-01-31.mdb", std::string(4096, 'x'));
  orvi::CSqliteDatabase writer;
  ASSERT_TRUE(writer.Open("/store/log/log_2024-01-30.mdb", orvi::DbOpen::kExisting));
  // The exclusive transaction keeps other connections from reading 2024-01-30 for as long as
  // writer lives, so this day fails on its lock.
  ASSERT_TRUE(writer.Execute("BEGIN EXCLUSIVE"));
  // With the earlier days unreadable, 'a' falls from 5 to the 3 of 2024-02-01, and the later days
  // still add theirs.
  EXPECT_EQ(CLogDatabase::KeywordStats({u"Open", {}}, m_start, m_end),
            u"<keywords><item keyword='a' number='3' /><item keyword='&lt;b&amp;&apos;' number='2' />"
            u"<item keyword='@x' number='1' /><item keyword='-1' number='1' /></keywords>");
  // The unreadable file keeps its bytes: a failed read neither repairs nor replaces it.
  EXPECT_EQ(m_fs.GetFile("/store/log/log_2024-01-31.mdb"), std::string(4096, 'x'));
}

TEST(LogDayTextTest, DatesBecomeDayTextsWithoutLeadingZeros) {
  EXPECT_EQ(LogDayText(u"2024-01-09 10:00:00"), u"2024-1-9");
  EXPECT_EQ(LogDayText(u"2024/1/10"), u"2024-1-10");
  // Each of the three numbers becomes -1 when the text cannot be read, and "%d-%d-%d" then gives
  // "-1--1--1".
  EXPECT_EQ(LogDayText(u"yesterday"), u"-1--1--1");
  EXPECT_EQ(LogDayText(u""), u"-1--1--1");
}

}  // namespace
