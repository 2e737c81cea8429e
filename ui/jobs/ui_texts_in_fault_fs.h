// The program's interface texts for a test whose file system is a fault file system: the texts
// are read from the source tree, but looked up first through the file system in use, so the
// file is put at the same path there.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/fault_file_system.h"
#include "tests/support/test_paths.h"
#include "ui/platform/ui_text.h"

inline CUiTexts UiTextsInFaultFs(orvi::test::FaultFileSystem& fs) {
  const std::string root = orvi::test::SourceDir();
  std::string folder;
  for (size_t at = 1; at != std::string::npos; at = root.find('/', at + 1)) {
    folder = root.substr(0, root.find('/', at));
    fs.PutFolder(folder);
  }
  fs.PutFolder(root + "/etc");
  // Read past the fault file system, which is already in use.
  std::ifstream real(root + "/etc/reader.xml", std::ios::binary);
  fs.PutFile(root + "/etc/reader.xml", std::string(std::istreambuf_iterator<char>(real), {}));
  return CUiTexts(CString::FromUtf8(root + "/"), 936);
}
