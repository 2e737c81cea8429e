// What a folder holds, for tests that show a start or a command changed no byte of it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/test_files.h"

namespace orvi::test {

// Every file and folder below root by relative path: the bytes of a file, "/" for a folder.
inline std::map<std::string, std::string> FolderContent(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> content;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    content[name] = entry.is_directory() ? "/" : ReadFileBytes(entry.path().string());
  }
  return content;
}

}  // namespace orvi::test
