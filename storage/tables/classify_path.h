// Class path texts ("經部/易類"): the one normalisation that lookups and additions share.
// Pure functions; any thread.
#pragma once

#include <string_view>
#include <vector>

#include "platform/cstring.h"

// The segments of a class path, in order: U+FF0F, '\' and '-' separate like '/', the
// apostrophe becomes U+2019 and the quotation mark U+201D, and empty segments (from "//",
// a leading or a trailing separator) are dropped, so a text of separators only gives none.
// Stored classes depend on this form: it must not change.
std::vector<CString> ClassifyPathSegments(std::u16string_view path);

// True when name holds a unit that ClassifyPathSegments takes as a separator: a node of
// that name can never be reached by a path.
bool HasClassifyPathSeparator(std::u16string_view name);
