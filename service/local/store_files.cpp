#include "service/local/store_files.h"

#include "common/file_list.h"
#include "common/file_util.h"

namespace {

const char16_t* CacheFileExtension(int kind) {
  switch (kind) {
    case kCachePackageKind:
      return u"pkg";
    case kCacheUserDataKind:
      return u"data";
    case kCachePackFileKind:
      return u"pkg2";
    default:
      return u"xml";
  }
}

}  // namespace

CString MakeCacheFileName(const CString& baseFolder, int kind, int fileNumber) {
  return FormatText(u"%scache/T%08x.%s", baseFolder, static_cast<unsigned>(fileNumber), CacheFileExtension(kind));
}

bool DeleteMatchingFiles(const CString& folder, const CString& pattern) {
  CFileList files;
  files.FindFiles(folder, pattern, 1);
  bool deleted = !files.HadErrors();
  for (int i = 0; i < files.GetCount(); ++i) deleted = ForceDeleteFile(files.GetAt(i)) && deleted;
  return deleted;
}
