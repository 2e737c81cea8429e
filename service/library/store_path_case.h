// Paths inside a store that may have been made where file names ignore letter case ("DBBOOK1",
// "DbInfo.xml"). Any thread.
#pragma once

#include "platform/cstring.h"

// base joined with relative ('/'-separated components), each component taken as written when
// that exists, else as the first name of its folder's listing (in ascending order) that equals it
// ignoring case. Components past the first that matches neither way are joined as written, so
// the result names the path a writer would make. base itself is taken as given; an empty base
// gives the empty text.
CString ResolveStorePath(const CString& base, const CString& relative);
