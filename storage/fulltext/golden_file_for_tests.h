// Test support: the bytes of a golden file of storage/fulltext/testdata/, kept as `hexdump -C` text.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "tests/support/test_paths.h"

namespace orvi::test {

// The dump text of the golden file, read from the real file system whatever file system a
// test has installed; "" when it cannot be read.
inline std::string ReadFulltextGolden(const std::string& name) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(GetPosixFileSystem(), SourceDir() + "/storage/fulltext/testdata/" + name, &bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

inline std::string BytesText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace orvi::test
