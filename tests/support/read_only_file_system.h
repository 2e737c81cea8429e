// A file system that lets only reads through to another one: opens for writing and every
// change to files or folders fail with EACCES. Tests install it to show that a reader
// never opens a file for writing and changes nothing, and, with a path denied, a file that
// may not even be read.
#pragma once

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace orvi::test {

class ReadOnlyFileSystem final : public FileSystem {
 public:
  explicit ReadOnlyFileSystem(FileSystem& inner) : m_inner(inner) {}

  // Opens that were refused because they asked for writing.
  int RefusedOpens() const { return m_refusedOpens; }
  // Every open of path (as the file layer spells it), for reading too, fails with EACCES.
  void DenyPath(const std::string& path) { m_denied = path; }
  // Only paths that begin with folder are read-only from now on; others pass through.
  void LimitTo(const std::string& folder) { m_limit = folder; }

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode, FsError* error = nullptr,
                             OpenLinks links = OpenLinks::kFollow) override {
    if ((mode != OpenMode::kRead && Guards(path)) || (!m_denied.empty() && path == m_denied)) {
      ++m_refusedOpens;
      errno = EACCES;
      if (error) *error = EACCES;
      return nullptr;
    }
    return m_inner.Open(path, mode, error, links);
  }
  FsStatus Rename(const std::string& from, const std::string& to, bool replace) override {
    if (!Guards(from) && !Guards(to)) return m_inner.Rename(from, to, replace);
    return Refuse(FsOperation::kRename, from, to);
  }
  FsStatus Delete(const std::string& path) override {
    return Guards(path) ? Refuse(FsOperation::kDelete, path) : m_inner.Delete(path);
  }
  FsStatus DeleteFolder(const std::string& path) override {
    return Guards(path) ? Refuse(FsOperation::kDeleteFolder, path) : m_inner.DeleteFolder(path);
  }
  FsStatus MakeFolder(const std::string& path) override {
    return Guards(path) ? Refuse(FsOperation::kMakeFolder, path) : m_inner.MakeFolder(path);
  }
  FsStatus MakePrivateFolder(const std::string& path) override {
    return Guards(path) ? Refuse(FsOperation::kMakePrivateFolder, path) : m_inner.MakePrivateFolder(path);
  }
  FsStatus List(const std::string& folder, std::vector<DirEntry>* entries) override {
    return m_inner.List(folder, entries);
  }
  FileStatus Stat(const std::string& path) override { return m_inner.Stat(path); }
  FsStatus SyncFolder(const std::string& folder) override {
    return Guards(folder) ? Refuse(FsOperation::kSyncFolder, folder) : m_inner.SyncFolder(folder);
  }

 private:
  bool Guards(const std::string& path) const { return path.starts_with(m_limit); }
  static FsStatus Refuse(FsOperation operation, const std::string& path, const std::string& target = {}) {
    errno = EACCES;
    return FsStatus(operation, EACCES, path, target);
  }

  FileSystem& m_inner;
  int m_refusedOpens = 0;
  std::string m_denied;
  std::string m_limit;  // "": every path
};

}  // namespace orvi::test
