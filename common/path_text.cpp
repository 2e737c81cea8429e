#include "common/path_text.h"

std::string ToFsPath(const CString& path) {
  CString p(path);
  p.Replace(u'\\', u'/');
  return p.ToUtf8();
}
