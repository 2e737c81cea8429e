/*
 * Creates, narrows and tests files meant for their owner alone. Writing runs through the narrowing
 * step first and stops there if it fails, so no text is written to a file whose mode could not be
 * set.
 */
#include "common/private_file.h"

#include "common/file_util.h"
#include "common/path_text.h"
#include "platform/file_system.h"

namespace {

constexpr uint32_t kOwnerOnly = 0600;
constexpr uint32_t kGroupAndOthers = 077;

}  // namespace

bool MakeFilePrivate(const CString& path) {
  std::unique_ptr<orvi::File> file =
      orvi::GetFileSystem().Open(ToFsPath(path), orvi::OpenMode::kCreate, nullptr, orvi::OpenLinks::kRefuse);
  // The checks short-circuit, and a failed close also counts as failure.
  return file && file->SetMode(kOwnerOnly).ok() && file->Close().ok();
}

bool WritePrivateTextFile(const CString& path, std::u16string_view text) {
  // The atomic replace keeps the target's bits, so the target is narrowed first.
  return MakeFilePrivate(path) && WriteUnicodeTextFile(path, text) == 1;
}

bool IsPrivateFile(const CString& path) {
  const orvi::FileStatus status = orvi::GetFileSystem().Stat(ToFsPath(path));
  // Any single group or other bit is enough to fail: 0640 & 077 is 040.
  return status.exists && !status.isFolder && (status.mode & kGroupAndOthers) == 0;
}
