// Time values and their local-time texts.
//
// A time value is the 64-bit count of seconds since 1970-01-01 00:00:00 UTC. Every text
// form is local time of the process's time zone (TZ). Any thread may call these
// functions; changing TZ while another thread converts is not safe (tzset).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/cstring.h"

// The time value of "%04d-%02d-%02d %02d:%02d:%02d" read as local time, every '/' taken
// as '-'. With fewer than the three date numbers the date is 2000-01-01 at 00:00:00;
// otherwise the month is clamped to 1..12. The day is clamped to 1..31 and the year to
// 1000..3000; hour, minute and second are taken as read (0 when missing) and, like a day
// beyond the month's end, roll over into the following fields. Daylight saving is
// decided by the time zone.
int64_t TextToDateTime(const CString& text);

// "YYYY-MM-DD hh:mm:ss" of the local time; "0000-00-00 -1:-1:-1" for a value that has
// no local-time form.
CString DateTimeToText(int64_t time);

// "YYYY-MM-DD" of the local time; "0000-00-00" for a value without a local-time form.
CString DateToText(int64_t time);

// 00:00:00 local time of the date read as "%04d-%02d-%02d" (every '/' taken as '-'),
// not clamped: fields out of range roll over. The current time when the text is empty
// or fewer than three numbers are read.
int64_t TextToDate(const CString& text);

// True when text has at least 8 units and reads as "%04d-%02d-%02d" with nothing but
// white space behind the day, year 0..9999, month 1..12 and day 1..31 (the day is not
// checked against the month: '2001-02-30' passes, and so does '2001-2-3').
bool IsDateText(const CString& text);

// The local time of a value through a strftime-like format of which %Y (4 digits or
// more), %m, %d, %H, %M, %S (2 digits) and %% are understood; every other unit is copied.
// A value without a local-time form prints year, month and day as 0 and hour, minute
// and second as -1.
CString FormatLocalTime(int64_t time, std::u16string_view format);
