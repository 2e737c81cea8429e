/*
 * Converts between second counts and local-time text, with ScanInts reading the fields and
 * localtime_r and mktime applying the zone. Parsing ends in FromLocalFields; printing runs through
 * FormatLocalTime, which gets its fields from ToLocalFields. IsDateText only checks shape and
 * ranges and never converts.
 */
#include "common/date_time_text.h"

#include <algorithm>
#include <ctime>

#include "common/text_scan.h"
#include "platform/clock.h"

static_assert(sizeof(time_t) == 8, "time values need a 64-bit time_t");

namespace {

// These defaults stand when localtime_r fails, so the printed zeros and -1s come from here.
struct LocalFields {
  int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
};

LocalFields ToLocalFields(int64_t time) {
  LocalFields f;
  const time_t t = static_cast<time_t>(time);
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr) return f;
  f.year = tm.tm_year + 1900;
  f.month = tm.tm_mon + 1;
  f.day = tm.tm_mday;
  f.hour = tm.tm_hour;
  f.minute = tm.tm_min;
  f.second = tm.tm_sec;
  return f;
}

// Fields beyond their range roll over, as mktime normalises them.
int64_t FromLocalFields(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies; 0 would shift summer times in zones
  // that have it.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

CString SlashesToDashes(const CString& text) {
  CString t(text);
  t.Replace(u'/', u'-');
  return t;
}

}  // namespace

int64_t TextToDateTime(const CString& text) {
  int32_t v[6] = {0, 0, 0, 0, 0, 0};  // fields that are not read stay 0
  const int n = orvi::ScanInts(SlashesToDashes(text), u"%04d-%02d-%02d %02d:%02d:%02d", v, 6);
  // Only the date is replaced: the scan stops at the first field that fails, so v[3] to v[5] are
  // still 0.
  if (n < 3) {
    v[0] = 2000, v[1] = 1, v[2] = 1;
  }
  // A month of 13 becomes 12 here, but day 31 in February passes and rolls over in mktime, giving
  // 2 March in a leap year.
  const int year = std::clamp(v[0], 1000, 3000);
  const int month = std::clamp(v[1], 1, 12);
  const int day = std::clamp(v[2], 1, 31);
  return FromLocalFields(year, month, day, v[3], v[4], v[5]);
}

CString DateTimeToText(int64_t time) { return FormatLocalTime(time, u"%Y-%m-%d %H:%M:%S"); }

CString DateToText(int64_t time) { return FormatLocalTime(time, u"%Y-%m-%d"); }

int64_t TextToDate(const CString& text) {
  int32_t v[3] = {0, 0, 0};
  if (text.IsEmpty() || orvi::ScanInts(SlashesToDashes(text), u"%04d-%02d-%02d", v, 3) < 3) {
    return orvi::NowSeconds();
  }
  return FromLocalFields(v[0], v[1], v[2], 0, 0, 0);
}

bool IsDateText(const CString& text) {
  // "2001-2-3" has 8 units, the shortest form with a four-digit year.
  if (text.GetLength() < 8) return false;
  int32_t v[3] = {0, 0, 0};
  size_t used = 0;
  if (orvi::ScanInts(text, u"%04d-%02d-%02d", v, 3, &used) != 3) return false;
  // used is where the scan stopped, so "2001-02-03x" leaves "x" here and is refused.
  const std::u16string_view rest = text.view().substr(used);
  if (!std::all_of(rest.begin(), rest.end(), orvi::IsScanSpace)) return false;
  return v[0] >= 0 && v[0] <= 9999 && v[1] >= 1 && v[1] <= 12 && v[2] >= 1 && v[2] <= 31;
}

CString FormatLocalTime(int64_t time, std::u16string_view format) {
  const LocalFields f = ToLocalFields(time);
  CString out;
  for (size_t i = 0; i < format.size(); ++i) {
    // A % as the last unit has nothing behind it and is copied as it stands.
    if (format[i] != u'%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    switch (format[i + 1]) {
      case u'Y': out.AppendFormat(u"%04d", f.year); break;
      case u'm': out.AppendFormat(u"%02d", f.month); break;
      case u'd': out.AppendFormat(u"%02d", f.day); break;
      case u'H': out.AppendFormat(u"%02d", f.hour); break;
      case u'M': out.AppendFormat(u"%02d", f.minute); break;
      case u'S': out.AppendFormat(u"%02d", f.second); break;
      case u'%': out += u'%'; break;
      default:
        out += format[i];
        out += format[i + 1];
        break;
    }
    ++i;
  }
  return out;
}
