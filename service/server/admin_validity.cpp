#include "service/server/admin_validity.h"

#include "common/date_time_text.h"
#include "service/request/server_request.h"

CString CheckValidityPeriod(const CServerRequest& request) {
  const CString start = request.GetParam(u"startTime");
  const CString end = request.GetParam(u"endTime");
  if (!IsDateText(start)) return u"<message type='error'>開始使用日期 格式不正確，請使用(yyyy-mm-dd)！</message>";
  if (!IsDateText(end)) return u"<message type='error'>結束使用日期 格式不正確，請使用(yyyy-mm-dd)！</message>";
  const int64_t startTime = TextToDate(start);
  if (startTime < TextToDate(u"2000-01-01")) {
    return u"<message type='error'>開始使用日期不能早於2000年1月1日！</message>";
  }
  if (startTime > TextToDate(end)) return u"<message type='error'>結束使用日期必須晚於開始使用日期！</message>";
  return CString();
}
