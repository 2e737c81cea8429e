/*
 * Names the upload cache's files and clears files out of the store folder. Emptying the databases
 * runs in stages, the storage tree first and then the packages and images, and a stage starts only
 * when the one before it succeeded. Clearing by pattern checks for a symbolic link before it lists
 * anything.
 */
#include "service/local/store_files.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/error_log.h"
#include "common/file_list.h"
#include "common/file_util.h"
#include "common/number_text.h"
#include "common/path_pieces.h"

namespace {

const char16_t* CacheFileExtension(int kind) {
  switch (kind) {
    case kCacheKindContainer: return u"pkg";
    case kCacheKindUserData: return u"data";
    case kCacheKindPackFile: return u"pkg2";
    default: return u"xml";
  }
}

// True when the last name of folder is a symbolic link, as its parent's listing tells.
bool IsLinkedFolder(const CString& folder) {
  // Trailing separators go first, or the last name would be empty: "/data/package/" splits into
  // parent "/data/" and name "package".
  std::u16string_view path = folder.view();
  while (path.size() > 1 && IsPathSeparator(path.back())) path.remove_suffix(1);
  const size_t slash = path.find_last_of(u"/\\");
  const CString parent = slash == std::u16string_view::npos ? CString(u".") : CString(path.substr(0, slash + 1));
  // Without a separator slash is npos, and npos + 1 wraps to 0, so the whole path is the name.
  return ListedEntry(parent, CString(path.substr(slash + 1))).isLink;
}

}  // namespace

// Written out directly: an upload names its file at each call.
CString MakeCacheFileName(const CString& baseFolder, int kind, int fileNumber) {
  std::u16string name(baseFolder.view());
  name += u"cache/T";
  // The cast keeps a negative number at eight digits: -1 gives "ffffffff".
  AppendHex8(&name, static_cast<uint32_t>(fileNumber));
  name += u'.';
  name += CacheFileExtension(kind);
  return CString(std::move(name));
}

bool DeleteMatchingFiles(CErrorLog& log, const CString& folder, const CString& pattern) {
  // The files behind a link are not the store's.
  if (IsLinkedFolder(folder)) {
    log.Fatal(u"文件夹是符号链接,其中的文件不删除--%s", folder);
    return false;
  }
  CFileList files;
  files.FindFiles(folder, pattern, 1);
  bool deleted = !files.HadErrors();
  // The delete stands left of &&, so an earlier failure does not skip the remaining files.
  for (int i = 0; i < files.GetCount(); ++i) deleted = ForceDeleteFile(files.GetAt(i)) && deleted;
  return deleted;
}

bool DeleteDatabaseFiles(CErrorLog& log, const CString& dataFolder) {
  return DeleteFolderFiles(dataFolder + u"storage") == 1 &&
         DeleteMatchingFiles(log, dataFolder + u"package", u"*.pkg") &&
         DeleteMatchingFiles(log, dataFolder + u"package", u"*.image");
}
