#include "tests/support/test_files.h"

#include <cstdint>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/file_system.h"

namespace orvi::test {

std::string ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(GetFileSystem(), path, &bytes)) return "(unreadable)";
  return std::string(bytes.begin(), bytes.end());
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  return WriteFileAtomically(GetFileSystem(), path, bytes.data(), bytes.size(), true).ok();
}

}  // namespace orvi::test
