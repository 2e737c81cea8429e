#include "common/path_text.h"

#include "platform/utf.h"

std::string ToFsPath(const CString& path) {
  // No byte of a longer UTF-8 sequence is '\', so the separators are turned in the UTF-8 text
  // (found by find, which skips the mostly separator-free text quickly).
  std::string fsPath = orvi::Utf16ToUtf8(path.view());
  for (size_t at = fsPath.find('\\'); at != std::string::npos; at = fsPath.find('\\', at + 1)) fsPath[at] = '/';
  return fsPath;
}
