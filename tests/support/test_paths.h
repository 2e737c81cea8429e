// Where tests find the source tree and a private scratch folder.
#pragma once

#include <string>

namespace orvi::test {

// The project's source folder: ORVI_SOURCE_DIR, which CTest sets, else the current folder.
std::string SourceDir();

// A fresh empty folder for one test, removed when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // The folder's path, without a trailing '/'.
  const std::string& path() const { return m_path; }
  // path() + "/" + name.
  std::string Join(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Makes folder the process's current folder while it lives; the one before comes back after.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::string m_before;
};

}  // namespace orvi::test
