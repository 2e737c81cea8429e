#include "common/path_text.h"

#include <algorithm>

std::string ToFsPath(const CString& path) {
  // '\' is one byte in UTF-8 and never part of another character's bytes: it is turned there,
  // with no copy of the path first.
  std::string fsPath = path.ToUtf8();
  std::replace(fsPath.begin(), fsPath.end(), '\\', '/');
  return fsPath;
}
