/*
 * Writes a text file with owner-only permissions and tells whether an existing file already has
 * them.
 */
#include "ui/app/private_file.h"

#include "common/file_util.h"
#include "common/path_text.h"
#include "platform/file_system.h"

namespace {

constexpr uint32_t kOwnerOnly = 0600;
constexpr uint32_t kGroupAndOthers = 077;

}  // namespace

bool WritePrivateTextFile(const CString& path, std::u16string_view text) {
  // The atomic replace keeps the target's bits, so the target is narrowed first.
  orvi::FileSystem& fs = orvi::GetFileSystem();
  const std::string fsPath = ToFsPath(path);
  std::unique_ptr<orvi::File> file = fs.Open(fsPath, orvi::OpenMode::kCreate, nullptr, orvi::OpenLinks::kRefuse);
  if (!file || !file->SetMode(kOwnerOnly).ok() || !file->Close().ok()) return false;
  return WriteUnicodeTextFile(path, text) == 1;
}

bool IsPrivateFile(const CString& path) {
  const orvi::FileStatus status = orvi::GetFileSystem().Stat(ToFsPath(path));
  // A missing file and a folder both count as not private. Mode 0640 leaves 040 under the mask and
  // fails, while 0600 and 0400 leave 0 and pass.
  return status.exists && !status.isFolder && (status.mode & kGroupAndOthers) == 0;
}
