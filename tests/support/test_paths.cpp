/*
 * Finds the source tree and gives tests a scratch folder and a temporary current folder, both
 * undone by destructors.
 */
#include "tests/support/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace orvi::test {

std::string SourceDir() {
  const char* dir = std::getenv("ORVI_SOURCE_DIR");
  return dir ? std::string(dir) : std::filesystem::current_path().string();
}

TempFolder::TempFolder() {
  // mkdtemp writes the unique name over the X's in place, so the pattern must be a writable
  // string.
  std::string pattern = (std::filesystem::temp_directory_path() / "orvi-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder)
    : m_before(std::filesystem::current_path().string()) {
  std::filesystem::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  // The error_code form keeps a failure from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::current_path(m_before, ec);
}

}  // namespace orvi::test
