// The rebuild's look at the store folder's segmented package store ("package/package_original"
// with its "package_modify", docs/formats/package_store.md): whether there is one and what its
// records hold. A record carries no catalogue record, manifest or DOI, so nothing turns it into
// a book; the rebuild refuses a store that has one rather than empty the databases around it.
//
// Threads: reads only; one caller at a time (the rebuild holds the store lock).
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "storage/containers/package_store.h"

// The name of the store in the package folder.
inline constexpr char16_t kPackageStoreName[] = u"package";

struct PackageStoreScan {
  bool present = false;  // some file of the store lies in the package folder
  bool opened = false;   // both its index files opened
  int records = 0;       // records walked
  // Ids of the records that do not hold their first word (HoldsFirstWord): shorter than 4
  // bytes, or not read whole.
  std::vector<int> shortRecords;
};

// True when the record holds its first 32-bit word whole: 4 bytes or more, lying inside the
// run's buffer. A record read from a store is checked so before any of its data is read. Pure.
bool HoldsFirstWord(const PackageRun& run, const PackageRecord& record);

// Walks every record of the package store in packageFolder (the base folder's "package")
// read-only. present false when no "package_*" file lies there (a folder that exists but
// cannot be listed counts as holding one); opened false when the store does not open.
PackageStoreScan ScanPackageStore(const CString& packageFolder);
