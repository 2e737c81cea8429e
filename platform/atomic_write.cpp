/*
 * Replaces files by writing a temporary beside the target and renaming it into place. The order is
 * Begin, any number of Appends, then Commit; the first failure is kept and blocks the rest until
 * Begin starts again. A non-empty m_tempPath means the writer still has a temporary to delete,
 * which Abort and the destructor rely on.
 */
#include "platform/atomic_write.h"

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

namespace orvi {

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsReplacementTemporaryName(const std::string& name) {
  constexpr size_t kLetters = kUniqueNameLetters;
  constexpr std::string_view kEnding = ".tmp";
  // "." + at least one character + "." + the letters + ".tmp"
  if (name.size() < 3 + kLetters + kEnding.size() || name[0] != '.' || !name.ends_with(kEnding)) return false;
  // For ".a.0123456789.tmp", 17 characters, this gives 17 - 4 - 10 = 3, the index of the first
  // letter; index 2 must then hold the dot.
  const size_t letters = name.size() - kEnding.size() - kLetters;
  if (name[letters - 1] != '.') return false;
  for (size_t i = letters; i < letters + kLetters; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool RemoveLeftTemporaries(FileSystem& fs, const std::string& folder) {
  std::vector<DirEntry> entries;
  if (!fs.List(folder, &entries)) return true;
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  bool removed = true;
  for (const DirEntry& entry : entries) {
    if (entry.isFolder || entry.isLink || !IsReplacementTemporaryName(entry.name)) continue;
    // Delete stands before the && so that one failure does not stop the remaining deletions.
    removed = fs.Delete(prefix + entry.name).ok() && removed;
  }
  return removed;
}

AtomicFileWriter::AtomicFileWriter(FileSystem& fs, std::string path) : m_fs(fs), m_path(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

bool AtomicFileWriter::Begin() {
  Abort();
  m_failed = false;
  m_failure = FsStatus();
  m_written = 0;
  const size_t slash = m_path.rfind('/');
  const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
  // A path ending in '/' names no file to replace.
  if (name.empty()) return Fail(FsStatus(FsOperation::kOpen, EISDIR, m_path));
  FsError error = 0;
  m_file = CreateUniqueFile(m_fs, FolderOfPath(m_path), "." + name + ".", ".tmp", &m_tempPath, &error);
  if (!m_file) {
    m_tempPath.clear();
    return Fail(FsStatus(FsOperation::kCreateFile, error, FolderOfPath(m_path)));
  }
  const FileStatus old = m_fs.Stat(m_path);
  if (old.exists && !old.isFolder) {
    // The mode goes on the temporary because the rename brings the temporary's own bits to the
    // target.
    const FsStatus status = m_file->SetMode(old.mode);
    if (!status) {
      Abort();
      return Fail(status);
    }
  }
  return true;
}

bool AtomicFileWriter::Fail(const FsStatus& cause) {
  m_failed = true;
  // Later calls on a failed writer pass EBADF, which must not hide the cause that came first.
  if (m_failure.ok()) m_failure = cause;
  return false;
}

bool AtomicFileWriter::Append(const void* data, size_t n) {
  if (m_failed || !m_file) return Fail(FsStatus(FsOperation::kWrite, EBADF, m_path));
  if (n == 0) return true;
  // A short count is a failure too, and m_written then stays where it was.
  if (m_file->WriteAt(m_written, data, n) != static_cast<int64_t>(n)) {
    return Fail(FsStatus(FsOperation::kWrite, errno, m_tempPath));
  }
  m_written += static_cast<int64_t>(n);
  return true;
}

bool AtomicFileWriter::Commit(bool durable) {
  if (m_failed || !m_file) {
    Abort();
    return Fail(FsStatus(FsOperation::kWrite, EBADF, m_path));
  }
  FsStatus status = durable ? m_file->Sync() : FsStatus();
  const FsStatus closed = m_file->Close();
  // The file is closed even when the sync failed, but the sync's failure is the one reported.
  if (status) status = closed;
  m_file.reset();
  if (status) status = m_fs.Rename(m_tempPath, m_path, true);
  if (!status) {
    Abort();
    return Fail(status);
  }
  // After the rename this name is no longer the writer's; clearing it keeps Abort from deleting
  // anything there.
  m_tempPath.clear();
  if (durable) {
    status = m_fs.SyncFolder(FolderOfPath(m_path));
    if (!status) return Fail(status);
  }
  return true;
}

void AtomicFileWriter::Abort() {
  m_file.reset();
  if (!m_tempPath.empty()) {
    m_fs.Delete(m_tempPath);
    m_tempPath.clear();
  }
}

FsStatus WriteFileAtomically(FileSystem& fs, const std::string& path, const void* data, size_t n, bool durable) {
  if (!data && n) return FsStatus(FsOperation::kWrite, EINVAL, path);
  AtomicFileWriter writer(fs, path);
  if (writer.Begin() && writer.Append(data, n) && writer.Commit(durable)) return FsStatus();
  return writer.failure();
}

}  // namespace orvi
