/*
 * Walks the relative path one component at a time, searching a folder's listing only when the name
 * does not exist as written, and looks the next component up under the spelling found.
 */
#include "service/library/store_path_case.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/path_pieces.h"
#include "common/path_text.h"
#include "common/text_split.h"
#include "platform/file_system.h"

namespace {

// The first name of folder's listing equal to name ignoring case; empty when none.
CString FindNameIgnoringCase(const CString& folder, const CString& name) {
  std::vector<orvi::DirEntry> entries;
  if (!orvi::GetFileSystem().List(ToFsPath(folder), &entries)) return {};
  std::vector<CString> names;
  for (const orvi::DirEntry& entry : entries) names.push_back(CString::FromUtf8(entry.name));
  // Sorting makes the choice among names that differ only in case independent of the order in
  // which the file system lists them.
  std::sort(names.begin(), names.end());
  for (const CString& candidate : names) {
    if (candidate.CompareNoCase(name.view()) == 0) return candidate;
  }
  return {};
}

}  // namespace

CString ResolveStorePath(const CString& base, const CString& relative) {
  if (base.IsEmpty()) return {};
  orvi::FileSystem& fs = orvi::GetFileSystem();
  CString path = base;
  bool found = true;
  for (const CString& component : SplitText(relative, u'/')) {
    if (component.IsEmpty()) continue;
    const CString exact = JoinPath(path, component);
    // Once a component has matched neither way, found stays false and the remaining ones are
    // joined without asking the file system again.
    if (found && !fs.Stat(ToFsPath(exact)).exists) {
      const CString other = FindNameIgnoringCase(path, component);
      found = !other.IsEmpty();
      if (found) {
        path = JoinPath(path, other);
        continue;
      }
    }
    path = exact;
  }
  return path;
}
