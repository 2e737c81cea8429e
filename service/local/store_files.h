// The files of the store folder that the local connection keeps: the names of the upload
// cache's files (docs/formats/store_file_names.md) and the clearing of a folder's files.
#pragma once

#include "platform/cstring.h"

class CErrorLog;

// The kinds of cache file an upload names.
inline constexpr int kCacheKindContainer = 1;  // a container package (".pkg")
inline constexpr int kCacheKindUserData = 3;   // a user data file (".data")
inline constexpr int kCacheKindPackFile = 4;   // a pack-file package (".pkg2")
inline constexpr int kCacheKindNewDoi = 5;     // a pack-file package whose book gets a new DOI each import

// baseFolder (ending with a separator) + "cache/T" + the file number in eight lower-case hex
// digits + ".pkg" (kind 1), ".pkg2" (kind 4), ".data" (kind 3) or ".xml" (any other kind).
// Pure; any thread.
CString MakeCacheFileName(const CString& baseFolder, int kind, int fileNumber);

// Deletes every file (never a folder) directly in folder whose name matches pattern
// (MatchWildcard). True when none is left; false when the folder cannot be listed or a
// file cannot be deleted (the others are deleted all the same). A folder that is a symbolic
// link is refused: false, nothing deleted, and log names it. Any thread.
bool DeleteMatchingFiles(CErrorLog& log, const CString& folder, const CString& pattern);

// Deletes every file below "storage" of dataFolder (ending with a separator) and every "*.pkg"
// and "*.image" directly in its "package": the databases and their packages, as emptying the
// store does. True when none is left (what could not be deleted stays). The databases must be
// closed. Any thread.
bool DeleteDatabaseFiles(CErrorLog& log, const CString& dataFolder);
