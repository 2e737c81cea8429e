// Composing request texts: pairs written key "~" value "@".
#pragma once

#include "platform/cstring.h"

// The value escaped so that it stays one value of a request text: '%', '@', '~', '?' and '$'
// become "%25", "%40", "%7E", "%3F" and "%24" (the server reads '$' as '#', and '%' and '?'
// open escapes). Every other unit is kept.
CString EscapeRequestValue(const CString& value);

// "<key>~<escaped value>@".
CString RequestPair(const CString& key, const CString& value);
