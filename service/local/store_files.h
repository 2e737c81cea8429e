// The files of the store folder that the local connection keeps: the names of the upload
// cache's files (docs/formats/store_file_names.md) and the clearing of a folder's files.
#pragma once

#include "platform/cstring.h"

// The kinds of cache file an upload names.
inline constexpr int kCachePackageKind = 1;    // a container-file package, ".pkg"
inline constexpr int kCacheUserDataKind = 3;   // a user data file, ".data"
inline constexpr int kCachePackFileKind = 4;   // a pack-file package, ".pkg2"

// baseFolder (ending with a separator) + "cache/T" + the file number in eight lower-case hex
// digits + ".pkg" (kind 1), ".pkg2" (kind 4), ".data" (kind 3) or ".xml" (any other kind).
// Pure; any thread.
CString MakeCacheFileName(const CString& baseFolder, int kind, int fileNumber);

// Deletes every file (never a folder) directly in folder whose name matches pattern
// (MatchWildcard). True when none is left; false when the folder cannot be listed or a
// file cannot be deleted (the others are deleted all the same). Any thread.
bool DeleteMatchingFiles(const CString& folder, const CString& pattern);
