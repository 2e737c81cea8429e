/*
 * Tests one rule of a validity period at a time and returns the message of the first that fails;
 * both formats are tested before either date is compared.
 */
#include "service/server/admin_validity.h"

#include "common/date_time_text.h"

CString ValidityPeriodError(const CString& startTime, const CString& endTime) {
  if (!IsDateText(startTime)) {
    return u"<message type='error'>開始使用日期 格式不正確，請使用(yyyy-mm-dd)！</message>";
  }
  if (!IsDateText(endTime)) {
    return u"<message type='error'>結束使用日期 格式不正確，請使用(yyyy-mm-dd)！</message>";
  }
  // Both texts have passed IsDateText here, so TextToDate gets well-formed dates.
  const int64_t start = TextToDate(startTime);
  if (start < TextToDate(u"2000-01-01")) return u"<message type='error'>開始使用日期不能早於2000年1月1日！</message>";
  if (start > TextToDate(endTime)) return u"<message type='error'>結束使用日期必須晚於開始使用日期！</message>";
  return CString();
}
