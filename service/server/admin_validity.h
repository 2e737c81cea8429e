// The validity-period check of the administration verbs that set a client's or an
// account's "startTime" and "endTime".
#pragma once

#include "platform/cstring.h"

// The refusal message of the period, in this order: a start that is not a date
// "YYYY-MM-DD" (IsDateText), an end likewise, a start before 2000-01-01 local time, a start
// after the end (equal dates pass). The empty text when the period passes. Pure but for
// the time zone; any thread.
CString ValidityPeriodError(const CString& startTime, const CString& endTime);
