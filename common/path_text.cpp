#include "common/path_text.h"

#include <algorithm>

#include "platform/utf.h"

std::string ToFsPath(const CString& path) {
  // No byte of a longer UTF-8 sequence is '\', so the separators are turned in the UTF-8 text.
  std::string fsPath = orvi::Utf16ToUtf8(path.view());
  std::replace(fsPath.begin(), fsPath.end(), '\\', '/');
  return fsPath;
}
