// The folder of the daily log databases. The book store's open sets it to the base folder
// and "log/"; the administration's log database reads it.
#pragma once

#include "platform/cstring.h"

// Sets the folder, with a separator appended when it has none; an empty folder stays
// empty (no log folder), never the root. Any thread.
void SetLogDatabaseFolder(const CString& folder);

// The folder as last set, ending with a separator; empty until it is set. Any thread.
CString GetLogDatabaseFolder();
