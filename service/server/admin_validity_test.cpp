#include "service/server/admin_validity.h"

#include <gtest/gtest.h>

#include "service/request/server_request.h"
#include "service/server/server_test_fixture.h"

namespace {

TEST(AdminValidityPeriod, ChecksFormatsThenTheYear2000ThenTheOrder) {
  orvi::test::ScopedTimeZone zone("Asia/Taipei");
  const CString badStart = u"<message type='error'>開始使用日期 格式不正確，請使用(yyyy-mm-dd)！</message>";
  const CString badEnd = u"<message type='error'>結束使用日期 格式不正確，請使用(yyyy-mm-dd)！</message>";
  const CString tooEarly = u"<message type='error'>開始使用日期不能早於2000年1月1日！</message>";
  const CString reversed = u"<message type='error'>結束使用日期必須晚於開始使用日期！</message>";
  const struct {
    const char16_t* start;
    const char16_t* end;
    CString answer;
  } cases[] = {
      {u"2020-05-05", u"2020-05-05", u""},
      {u"2000-01-01", u"2000-01-02", u""},
      {u"1999-12-31", u"2020-01-01", tooEarly},
      {u"2020-05-06", u"2020-05-05", reversed},
      {u"2020-13-01", u"1999-01-01", badStart},
      {u"", u"2020-01-01", badStart},
      {u"2020-01", u"x", badStart},
      {u"2020-01-01", u"2020-01-01 x", badEnd},
      {u"1999-12-31", u"junk", badEnd},
  };
  for (const auto& c : cases) {
    CServerRequest request;
    request.SetParam(u"startTime", c.start);
    request.SetParam(u"endTime", c.end);
    EXPECT_EQ(CheckValidityPeriod(request), c.answer) << CString(c.start).ToUtf8() << " " << CString(c.end).ToUtf8();
  }
}

}  // namespace
