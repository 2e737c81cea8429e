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
  bool Rename(const std::string&, const std::string&, bool) override { return Refuse(); }
  bool Delete(const std::string&) override { return Refuse(); }
  bool DeleteFolder(const std::string&) override { return Refuse(); }
  bool MakeFolder(const std::string&) override { return Refuse(); }
  bool MakePrivateFolder(const std::string&) override { return Refuse(); }
  bool List(const std::string& folder, std::vector<DirEntry>* entries) override { return m_inner.List(folder, entries); }
  FileStatus Stat(const std::string& path) override { return m_inner.Stat(path); }
  bool SyncFolder(const std::string&) override { return Refuse(); }

 private:
  static bool Refuse() {
    errno = EACCES;
    return false;
  }

  FileSystem& m_inner;
  int m_refusedOpens = 0;
};

}  // namespace orvi::test
