/*
 * Checks parsing, printing and validation of date texts, fixing TZ through ScopedTimeZone wherever
 * a conversion depends on the zone. Expected values come from Utc, which uses timegm and so
 * ignores TZ, keeping them independent of the mktime path under test. The zone object has to live
 * as long as the conversions, since its destructor puts the old TZ back.
 */
#include "common/date_time_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // A later setenv may overwrite what getenv points to, so the old value is copied; an unset TZ
    // leaves m_old empty.
    if (const char* old = std::getenv("TZ")) m_old = old;
    setenv("TZ", zone, 1);
    // The C library caches the zone, and localtime_r need not look at TZ itself, so the change
    // takes effect through tzset.
    tzset();
  }
  ~ScopedTimeZone() {
    // A TZ that was unset is removed again, since an empty one need not mean the same as none.
    if (m_old) setenv("TZ", m_old->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> m_old;
};

int64_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm);
}

TEST(DateTimeTextTest, TextToDateTimeClampsAndRollsOver) {
  ScopedTimeZone tz("UTC");
  // The first row is clamped to month 12 and day 31 before mktime sees it. Times are not clamped:
  // in 10:99:99 the seconds make 1 min 39 s, the minutes then 100, or 1 h 40 min, giving 11:40:39.
  // The row with a T stops scanning there, after three numbers, so its time stays 0.
  const struct {
    const char16_t* text;
    int64_t want;
  } cases[] = {
      {u"2008/13/40 10:20:30", Utc(2008, 12, 31, 10, 20, 30)},
      {u"2008-12-31 10:20:30", Utc(2008, 12, 31, 10, 20, 30)},
      {u"", Utc(2000, 1, 1)},
      {u"2008-05", Utc(2000, 1, 1)},
      {u"garbage", Utc(2000, 1, 1)},
      {u"4000-06-15", Utc(3000, 6, 15)},
      {u"0999-06-15", Utc(1000, 6, 15)},
      {u"2008-00-00", Utc(2008, 1, 1)},
      {u"2008-02-31", Utc(2008, 3, 2)},  // leap year
      {u"2007-02-31", Utc(2007, 3, 3)},
      {u"2008-01-01 24:00:00", Utc(2008, 1, 2)},
      {u"2008-01-01 10:99:99", Utc(2008, 1, 1, 11, 40, 39)},
      {u"2008-01-01 -1:00:00", Utc(2007, 12, 31, 23)},
      {u"2008-01-01 10", Utc(2008, 1, 1, 10)},
      {u"2008-12-31T10:20:30", Utc(2008, 12, 31)},
      {u"  2008-1-2 3:4:5", Utc(2008, 1, 2, 3, 4, 5)},
      {u"1960-07-01 12:00:00", Utc(1960, 7, 1, 12)},
      {u"3000-12-31 23:59:59", Utc(3000, 12, 31, 23, 59, 59)},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToDateTime(c.text), c.want) << CString(c.text);
  EXPECT_LT(TextToDateTime(u"1960-07-01"), 0);
}

TEST(DateTimeTextTest, LocalTimeFollowsTheZone) {
  {
    ScopedTimeZone tz("Asia/Shanghai");
    EXPECT_EQ(TextToDateTime(u"2008-08-08 20:00:00"), Utc(2008, 8, 8, 12));
    EXPECT_EQ(DateTimeToText(0), CString(u"1970-01-01 08:00:00"));
    // Shanghai is 8 hours ahead of UTC, so its midnight falls at 16:00 UTC of the day before.
    EXPECT_EQ(TextToDate(u"2001-02-03"), Utc(2001, 2, 2, 16));
  }
  {
    ScopedTimeZone tz("America/New_York");
    EXPECT_EQ(TextToDateTime(u"2021-07-01 12:00:00"), Utc(2021, 7, 1, 16));  // daylight saving
    // New York is 5 hours behind UTC in January but 4 in July, so noon maps to 17:00 here and to
    // 16:00 above.
    EXPECT_EQ(TextToDateTime(u"2021-01-01 12:00:00"), Utc(2021, 1, 1, 17));
    EXPECT_EQ(DateTimeToText(Utc(2021, 7, 1, 16)), CString(u"2021-07-01 12:00:00"));
    // The repeated hour of the autumn change reads back as written, whichever offset is taken.
    EXPECT_EQ(DateTimeToText(TextToDateTime(u"2021-11-07 01:30:00")), CString(u"2021-11-07 01:30:00"));
    EXPECT_EQ(DateToText(Utc(2021, 1, 1, 3)), CString(u"2020-12-31"));
  }
}

TEST(DateTimeTextTest, TextsOfTimeValues) {
  ScopedTimeZone tz("UTC");
  EXPECT_EQ(DateTimeToText(0), CString(u"1970-01-01 00:00:00"));
  EXPECT_EQ(DateTimeToText(-1), CString(u"1969-12-31 23:59:59"));
  EXPECT_EQ(DateTimeToText(Utc(2008, 12, 31, 10, 20, 30)), CString(u"2008-12-31 10:20:30"));
  EXPECT_EQ(DateToText(Utc(2008, 12, 31, 10, 20, 30)), CString(u"2008-12-31"));
  EXPECT_EQ(DateTimeToText(Utc(900, 1, 2, 3, 4, 5)), CString(u"0900-01-02 03:04:05"));
  // No local-time form.
  EXPECT_EQ(DateTimeToText(INT64_MAX), CString(u"0000-00-00 -1:-1:-1"));
  EXPECT_EQ(DateToText(INT64_MIN), CString(u"0000-00-00"));
}

TEST(DateTimeTextTest, FormatLocalTime) {
  ScopedTimeZone tz("UTC");
  const int64_t t = Utc(2008, 3, 31, 23, 59, 50);
  EXPECT_EQ(FormatLocalTime(t, u"%Y-%m-%d %H:%M:%S"), CString(u"2008-03-31 23:59:50"));
  EXPECT_EQ(FormatLocalTime(t, u"log/OrviRequest-%Y-%m.log"), CString(u"log/OrviRequest-2008-03.log"));
  // %% collapses to one sign, while the unknown %q and the lone % at the end are copied unchanged.
  EXPECT_EQ(FormatLocalTime(t, u"100%% %q %"), CString(u"100% %q %"));
  EXPECT_EQ(FormatLocalTime(INT64_MAX, u"%Y-%m"), CString(u"0000-00"));
}

TEST(DateTimeTextTest, TextToDateGivesMidnightOrNow) {
  ScopedTimeZone tz("UTC");
  EXPECT_EQ(TextToDate(u"2001/2/3"), Utc(2001, 2, 3));
  EXPECT_EQ(TextToDate(u"2001-02-03 10:20:30"), Utc(2001, 2, 3));
  EXPECT_EQ(TextToDate(u"2001-13-01"), Utc(2002, 1, 1));  // not clamped
  EXPECT_EQ(TextToDate(u"2001-02-30"), Utc(2001, 3, 2));
  // The fake clock has to be in place before these calls, as they return NowSeconds when fewer
  // than three numbers are read.
  orvi::ScopedFakeClock clock(1234567890);
  for (const char16_t* now : {u"", u"2001-02", u"   ", u"x"}) EXPECT_EQ(TextToDate(now), 1234567890) << CString(now);
}

TEST(DateTimeTextTest, IsDateText) {
  // "01-1-1" fails on its length of six, while "   1-1-1" reaches eight through its leading spaces
  // and passes. "2001/02/03" fails because IsDateText does not turn slashes into dashes as
  // TextToDate does.
  const struct {
    const char16_t* text;
    bool ok;
  } cases[] = {
      {u"2001-02-03", true},   {u"2001-2-3", true},      {u"2001-02-30", true},  {u"2001-02-03  \t", true},
      {u" 2001-2-3", true},    {u"0000-01-01", true},    {u"9999-12-31", true},  {u"   1-1-1", true},
      {u"2001-02-03x", false}, {u"2001-02-03 x", false}, {u"2001-13-01", false}, {u"2001-00-10", false},
      {u"2001-01-32", false},  {u"2001-01-00", false},   {u"-001-01-01", false}, {u"01-1-1", false},
      {u"2001-1-", false},     {u"2001/02/03", false},   {u"20010203", false},   {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDateText(c.text), c.ok) << CString(c.text);
}

}  // namespace
