// The one table from a status code to the text the user sees.
#pragma once

#include "platform/cstring.h"

// The user-facing text of a status code; the same in every interface language. Codes
// without an entry give "系統错误信息:" followed by the code in decimal. Any thread.
CString GetErrorText(int code);
