// Composing request texts: pairs written key "~" value "@".
#pragma once

#include "platform/cstring.h"

// The value escaped so that it stays one value of a request text: the delimiters
// '~' '@' '=', the escape openers '%' '?', '$' and '#' (which travel as each other), every
// control character and the blanks at either end (which the parser would drop) become
// "%uXXXX", which the request parser decodes to the same unit.
CString EscapeRequestValue(const CString& value);

// "<key>~<escaped value>@".
CString RequestPair(const CString& key, const CString& value);
