#include "service/local/package_store_scan.h"

#include "common/file_list.h"
#include "common/file_util.h"

bool HoldsFirstWord(const PackageRun& run, const PackageRecord& record) {
  return record.length >= 4 && record.offset <= run.buffer.size() && run.buffer.size() - record.offset >= 4;
}

PackageStoreScan ScanPackageStore(const CString& packageFolder) {
  PackageStoreScan scan;
  CFileList files;
  files.FindFiles(packageFolder, CString(kPackageStoreName) + u"_*", 1);
  // A folder that is there but cannot be listed may hold a store: it counts as one.
  scan.present = files.GetCount() > 0 || (files.HadErrors() && FileExists(packageFolder));
  if (!scan.present) return scan;
  CPackageStore store;
  scan.opened = store.Open(packageFolder, kPackageStoreName);
  if (!scan.opened) return scan;
  for (int id = 0; id < store.GetRecordCount();) {
    const PackageRun& run = store.ReadRecords(id);
    if (run.records.empty()) break;  // never for an id below the count; ends the walk all the same
    for (const PackageRecord& record : run.records) {
      ++scan.records;
      if (!HoldsFirstWord(run, record)) scan.shortRecords.push_back(record.id);
    }
    id += static_cast<int>(run.records.size());
  }
  return scan;
}
