/*
 * Finds the program's and the user's folders from environment variables, /proc and the current
 * folder, and creates temporary files below the user's folder. Each user folder is built on the
 * one before it, from home to profile to private temp folder, and an empty text passes down that
 * chain as the sign of failure.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/file_system.h"

namespace orvi {

namespace {

CString WithSlash(std::string folder) {
  // Adding the slash to an unknown folder would turn it into the root, "/".
  if (folder.empty()) return CString();
  if (folder.back() != '/') folder += '/';
  return CString::FromUtf8(folder);
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

CString GetProgramFolder() {
  const std::string overridden = Variable("ORVI_PROGRAM_DIR");
  if (!overridden.empty()) return WithSlash(overridden);
  std::string exe(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
  // readlink cuts a long path without an error, so a result that fills the buffer counts as a
  // failure.
  if (n <= 0 || static_cast<size_t>(n) >= exe.size()) return CString();
  exe.resize(static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return CString();
  return WithSlash(exe.substr(0, slash + 1));
}

CString AbsolutePath(const CString& path) {
  if (path.IsEmpty() || path[0] == u'/') return path;
  std::string current(4096, '\0');
  if (getcwd(current.data(), current.size()) == nullptr) return path;
  // getcwd ends its text with a NUL; the rest of the 4096 bytes is dropped.
  current.resize(current.find('\0'));
  return WithSlash(current) + path;
}

CString GetUserHomeFolder() {
  std::string home = Variable("USERPROFILE");
  if (home.empty()) home = Variable("HOME");
  return WithSlash(home);
}

CString GetProfileFolder() {
  const CString home = GetUserHomeFolder();
  if (home.IsEmpty()) return CString();
  return home + kProfileFolderName + u'/';
}

CString GetPrivateTempFolder() {
  const CString profile = GetProfileFolder();
  if (profile.IsEmpty()) return CString();
  FileSystem& fs = GetFileSystem();
  std::string folder = profile.ToUtf8();
  // Drops the closing slash, which a non-empty profile folder has, so that "/tmp" can be appended.
  folder.pop_back();
  if (!fs.MakeFolder(folder)) return CString();
  folder += "/tmp";
  if (!fs.MakePrivateFolder(folder)) return CString();
  return WithSlash(folder);
}

CString CreateTempFile(const CString& suffix) {
  const CString folder = GetPrivateTempFolder();
  if (folder.IsEmpty()) return CString();
  std::string path;
  std::unique_ptr<File> file = CreateUniqueFile(GetFileSystem(), folder.ToUtf8(), "tmp-", suffix.ToUtf8(), &path);
  // The caller gets only a path, so the handle is closed here. If closing fails, the file is
  // deleted, since nobody would learn its name.
  if (!file || !file->Close()) {
    if (file) GetFileSystem().Delete(path);
    return CString();
  }
  return CString::FromUtf8(path);
}

}  // namespace orvi
