// Archive bytes -> UnzipPackageFile, through the in-memory file system.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/unzip_package.h"
#include "platform/file_system.h"
#include "tests/support/fault_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  fs.PutFile("/in.zip", std::string_view(reinterpret_cast<const char*>(data), size));
  fs.PutFolder("/out");
  UnzipLimits limits;
  limits.maxSize = 4 << 20;  // keeps each run quick
  const bool ok = UnzipPackageFile(u"/in.zip", u"/out/item.dat", limits);
  // A failure leaves nothing behind; a success leaves exactly the target.
  const size_t expected = ok ? 3 : 2;  // "/in.zip", "/out/", and "/out/item.dat" when ok
  if (fs.ListTree().size() != expected || fs.OpenHandleCount() != 0) abort();
  return 0;
}
