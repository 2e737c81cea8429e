// A file system that lets only reads through to another one: opens for writing and every
// change to files or folders fail with EACCES. Tests install it to show that a reader
// never opens a file for writing and changes nothing.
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

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode, FsError* error = nullptr,
                             OpenLinks links = OpenLinks::kFollow) override {
    if (mode != OpenMode::kRead) {
      ++m_refusedOpens;
      errno = EACCES;
      if (error) *error = EACCES;
      return nullptr;
    }
    return m_inner.Open(path, mode, error, links);
  }
  FsStatus Rename(const std::string& from, const std::string& to, bool) override {
    return Refuse(FsOperation::kRename, from, to);
  }
  FsStatus Delete(const std::string& path) override { return Refuse(FsOperation::kDelete, path); }
  FsStatus DeleteFolder(const std::string& path) override { return Refuse(FsOperation::kDeleteFolder, path); }
  FsStatus MakeFolder(const std::string& path) override { return Refuse(FsOperation::kMakeFolder, path); }
  FsStatus MakePrivateFolder(const std::string& path) override { return Refuse(FsOperation::kMakePrivateFolder, path); }
  FsStatus List(const std::string& folder, std::vector<DirEntry>* entries) override {
    return m_inner.List(folder, entries);
  }
  FileStatus Stat(const std::string& path) override { return m_inner.Stat(path); }
  FsStatus SyncFolder(const std::string& folder) override { return Refuse(FsOperation::kSyncFolder, folder); }

 private:
  static FsStatus Refuse(FsOperation operation, const std::string& path, const std::string& target = {}) {
    errno = EACCES;
    return FsStatus(operation, EACCES, path, target);
  }

  FileSystem& m_inner;
  int m_refusedOpens = 0;
};

}  // namespace orvi::test
