// Composing request texts: pairs written key "~" value "@".
#pragma once

#include "platform/cstring.h"

// The value escaped so that it stays one value of a request text: the delimiters
// '~' '@' '=', the escape openers '%' '?', '$' and '#' (which travel as each other) and
// every control character become "%uXXXX", which the request parser decodes to the same
// unit. Blanks at either end become "%u0020" too, yet a value cannot carry them: the parser
// unescapes first and then strips U+0020 from both ends, so they are dropped however they
// are written (the escaping keeps the bytes that peers have always received). Any thread.
CString EscapeRequestValue(const CString& value);

// "<key>~<escaped value>@".
CString RequestPair(const CString& key, const CString& value);
