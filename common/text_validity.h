// Tests and cleaning of user-entered texts before they go into names, XML and logs.
// Pure functions; any thread may call them.
#pragma once

#include <cstdint>

#include "platform/cstring.h"

// False when text holds a unit below U+0020 other than CR and LF (so a TAB is refused)
// or one of " & ' * < > ?; true otherwise, also for the empty text.
bool IsValidNameText(const CString& text);

// As IsValidNameText, but '*' and '?' are allowed.
bool IsValidXmlText(const CString& text);

// The text with " & ' < > replaced by U+201D, U+FF06, U+2019, U+3008 and U+3009, and every
// other unit below U+0020 except TAB, CR and LF removed.
CString MakeXmlSafeText(const CString& text);

// The text with every control unit (below U+0020, and U+007F) replaced by U+FFFD, so that
// a value cannot break the TAB-separated, CR LF-ended lines of a log.
CString MakeLogFieldText(const CString& text);

// The action word of a log line: "USER_LOGIN" for 1004, "USER_LOGOUT" for 1005,
// otherwise the decimal code.
CString LogActionName(int32_t code);
