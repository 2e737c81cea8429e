// The daily log databases of the statistics: one file per local day, "log_YYYY-MM-DD.mdb", in
// the log folder of the book store (GetLogDatabaseFolder, service/library/log_database_folder.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"

// The folder + "log_" + DateToText(time) + ".mdb"; empty while no folder is set. Any thread.
CString MakeLogDatabaseName(int64_t time);

// The "*.mdb" files of the log folder itself (not its subfolders), sorted by path, whose paths
// are neither less than the name of start's day nor greater than that of end's day, compared
// unit by unit. Empty when the folder is not set or cannot be listed, or end's day lies before
// start's. Any thread.
std::vector<CString> FindLogDatabasesOfRange(int64_t start, int64_t end);
