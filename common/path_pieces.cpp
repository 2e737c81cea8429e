/*
 * Cuts and joins paths by scanning for separators one UTF-16 unit at a time. The file system is
 * not consulted, so results depend on the text alone.
 */
#include "common/path_pieces.h"

#include <string>
#include <string_view>
#include <utility>

namespace {

// Gives -1 when there is no separator, which callers either test for or turn into position 0 by
// adding 1.
int LastSeparator(const CString& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i) {
    if (IsPathSeparator(path[i])) return i;
  }
  return -1;
}

}  // namespace

CString GetFileName(const CString& path) { return path.Mid(LastSeparator(path) + 1); }

CString GetFileTitle(const CString& path) {
  const CString name = GetFileName(path);
  // Searched in the name only, so a dot in a folder does not count: "C:\d.x\name" keeps "name".
  const int dot = name.ReverseFind(u'.');
  return dot < 0 ? name : name.Left(dot);
}

CString GetFolderPath(const CString& path) {
  if (path.Find(u'.') < 0) return path;
  const int slash = LastSeparator(path);
  return slash < 0 ? path : path.Left(slash + 1);
}

CString AddBackslash(const CString& path) {
  if (path.IsEmpty() || IsPathSeparator(path[path.GetLength() - 1])) return path;
  return path + u'/';
}

std::vector<int> FindBackslashes(const CString& path) {
  std::vector<int> positions;
  for (int i = 0; i < path.GetLength(); ++i) {
    if (IsPathSeparator(path[i])) positions.push_back(i);
  }
  return positions;
}

CString JoinPath(const CString& folder, const CString& name) {
  if (folder.IsEmpty()) return name;
  size_t start = 0;
  while (start < name.view().size() && IsPathSeparator(name.view()[start])) ++start;
  const std::u16string_view rest = name.view().substr(start);
  // Made at its full length at once.
  std::u16string joined;
  // The 1 leaves room for the separator that may be added.
  joined.reserve(folder.view().size() + 1 + rest.size());
  joined.append(folder.view());
  if (!IsPathSeparator(folder.view().back())) joined += u'/';
  // A name made only of separators leaves rest empty, so "/a" and "\/" give "/a/".
  return CString(std::move(joined.append(rest)));
}
