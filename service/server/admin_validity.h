// The validity-period check that the CLIENT and USER verbs share.
#pragma once

#include "platform/cstring.h"

class CServerRequest;

// The error message for the request's "startTime" and "endTime" (each exactly
// "YYYY-MM-DD", the start not before 2000-01-01 and not after the end, both at 00:00 local
// time); empty when the period passes. Equal dates pass.
CString CheckValidityPeriod(const CServerRequest& request);
