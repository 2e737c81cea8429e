#include "service/local/store_packages.h"

#include <span>

#include "common/file_list.h"
#include "common/file_util.h"
#include "common/path_pieces.h"
#include "service/local/compaction_journal.h"

namespace {

// True when folder holds a file matching one of patterns, or cannot be listed; with recurse, in
// its subfolders too. A missing folder holds none.
bool HoldsAny(const CString& folder, std::span<const char16_t* const> patterns, int recurse = 0) {
  if (!FileExists(folder)) return false;
  CFileList files(recurse);
  for (const char16_t* pattern : patterns) files.FindFiles(folder, pattern, 0);
  return files.GetCount() > 0 || files.HadErrors();
}

constexpr const char16_t* kEveryFile[] = {u"*"};

}  // namespace

bool HoldsBookPackages(const CString& dataFolder) {
  if (FileExists(dataFolder + kCompactionJournalFile)) return true;
  if (HoldsAny(dataFolder + u"construct", kEveryFile, 1) || HoldsAny(dataFolder + u"package", kLoosePackagePatterns)) {
    return true;
  }
  const CString storage = dataFolder + u"storage";
  if (!FileExists(storage)) return false;
  CFileList databases;
  databases.FindFolders(storage, 1);
  if (databases.HadErrors()) return true;
  for (int i = 0; i < databases.GetCount(); ++i) {
    if (HoldsAny(JoinPath(databases.GetAt(i), u"package"), kKeptPackagePatterns)) return true;
  }
  return false;
}
