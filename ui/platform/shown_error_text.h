// A status code's text as the interface shows it.
#pragma once

#include "platform/cstring.h"

class CUiTexts;

// The text of code in the interface language: the interface text "status_" + code when it has
// one, else GetErrorText(code), the same in every language. Any thread.
CString GetShownErrorText(const CUiTexts& texts, int code);
