// What a folder holds, for tests that show a start or a read changed nothing in a library.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/test_files.h"

namespace orvi::test {

// Every file and folder below root by relative path: the bytes of a file, "/" for a folder.
inline std::map<std::string, std::string> FolderContent(const std::string& root) {
  std::map<std::string, std::string> content;
  for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    content[name] = entry.is_directory() ? "/" : ReadFileBytes(entry.path().string());
  }
  return content;
}

}  // namespace orvi::test
