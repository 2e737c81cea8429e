#include "service/server/admin_validity.h"

#include <gtest/gtest.h>

#include "service/server/server_test_fixture.h"

namespace {

constexpr char16_t kBadStart[] = u"<message type='error'>開始使用日期 格式不正確，請使用(yyyy-mm-dd)！</message>";
constexpr char16_t kBadEnd[] = u"<message type='error'>結束使用日期 格式不正確，請使用(yyyy-mm-dd)！</message>";
constexpr char16_t kTooEarly[] = u"<message type='error'>開始使用日期不能早於2000年1月1日！</message>";
constexpr char16_t kReversed[] = u"<message type='error'>結束使用日期必須晚於開始使用日期！</message>";

TEST(AdminValidity, ChecksInOrder) {
  // Far east of UTC, so a check in UTC instead of local time would pass 1999-12-31 too.
  orvi::test::ScopedTimeZone zone("JST-9");
  const struct {
    const char16_t* start;
    const char16_t* end;
    const char16_t* error;
  } cases[] = {
      {u"2024-05-01", u"2024-05-01", u""},  // equal dates pass
      {u"2000-01-01", u"2030-12-31", u""},
      {u"1999-12-31", u"2030-12-31", kTooEarly},
      {u"2024-05-02", u"2024-05-01", kReversed},
      {u"2024-13-01", u"2024-05-01", kBadStart},
      {u"", u"", kBadStart},
      {u"2024-05", u"bad", kBadStart},
      {u"2024-05-01", u"2024-05-01x", kBadEnd},
      {u"1999-12-31", u"", kBadEnd},  // formats are checked before the dates
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidityPeriodError(c.start, c.end), c.error) << CString(c.start) << " " << CString(c.end);
  }
}

}  // namespace
