// The book package files of a store folder: the kept files of each database's package folder, the
// loose ones directly in "package", and those a compaction holds in "construct".
#pragma once

#include "platform/cstring.h"

// The kept files in the package folder of each database folder of "storage".
inline constexpr const char16_t* kKeptPackagePatterns[] = {u"P_*.pkg", u"P_*.pkg2", u"P_*.image"};
// The files directly in "package" that ClearDatabase deletes.
inline constexpr const char16_t* kLoosePackagePatterns[] = {u"*.pkg", u"*.image"};

// True when dataFolder (ending with a separator) holds a package file where a store keeps one,
// any file below "construct", or a compaction's journal: a folder over which a new empty store
// would throw books away. A folder that cannot be listed counts as holding some. Any thread.
bool HoldsBookPackages(const CString& dataFolder);
