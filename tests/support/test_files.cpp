/*
 * Reads and writes whole files through the file layer, reporting failure in the returned value
 * instead of throwing or asserting.
 */
#include "tests/support/test_files.h"

#include <cstdint>
#include <vector>

#include "platform/atomic_write.h"

namespace orvi::test {

std::string ReadAll(FileSystem& fs, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(fs, path, &bytes)) return "(unreadable)";
  // Built from the byte range, so zero bytes stay in the string.
  return std::string(bytes.begin(), bytes.end());
}

std::string ReadFileBytes(const std::string& path) { return ReadAll(GetFileSystem(), path); }

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  return WriteFileAtomically(GetFileSystem(), path, bytes.data(), bytes.size(), true).ok();
}

}  // namespace orvi::test
