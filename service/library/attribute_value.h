// Reading one attribute out of the raw attribute text of a tag. Pure; any thread may call it.
#pragma once

#include <string_view>

#include "platform/cstring.h"

// The value of the attribute called name (compared exactly) in the attribute text of a tag,
// such as "type='B' n='3'": the text between its quotes (double or single, ended by the same
// kind), or up to the next white space when unquoted, with entities left as written. The
// attributes are read one after another, so a name is never found inside a longer name or
// inside a value. "" when no attribute has that name, when it has no "=", or when its quote
// is never closed (nothing behind an open quote is read).
CString GetAttributeValue(std::u16string_view attributes, std::u16string_view name);
