#include "service/local/store_files.h"

#include <cstdint>
#include <string>
#include <utility>

#include "common/file_list.h"
#include "common/file_util.h"
#include "common/number_text.h"

namespace {

const char16_t* CacheFileExtension(int kind) {
  switch (kind) {
    case kCacheKindContainer:
      return u"pkg";
    case kCacheKindUserData:
      return u"data";
    case kCacheKindPackFile:
      return u"pkg2";
    default:
      return u"xml";
  }
}

}  // namespace

// Written out directly: an upload names its file at each call.
CString MakeCacheFileName(const CString& baseFolder, int kind, int fileNumber) {
  std::u16string name(baseFolder.view());
  name += u"cache/T";
  AppendHex8(&name, static_cast<uint32_t>(fileNumber));
  name += u'.';
  name += CacheFileExtension(kind);
  return CString(std::move(name));
}

bool DeleteMatchingFiles(const CString& folder, const CString& pattern) {
  CFileList files;
  files.FindFiles(folder, pattern, 1);
  bool deleted = !files.HadErrors();
  for (int i = 0; i < files.GetCount(); ++i) deleted = ForceDeleteFile(files.GetAt(i)) && deleted;
  return deleted;
}
