// Package-store files -> CPackageStore::Open, then a walk over every id, through the
// in-memory file system. The input is four 16-bit little-endian lengths (0xFFFF: the file
// is missing) of package_original.idx, package_original.000 and package_modify.idx, and of
// package_modify.000, followed by the first three files' bytes and then the last file's
// bytes to the end (tools/make_pack_fixtures.py --corpus writes seeds of this form).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "storage/containers/package_store.h"
#include "tests/support/fault_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  const char* names[] = {"/s/package_original.idx", "/s/package_original.000", "/s/package_modify.idx",
                         "/s/package_modify.000"};
  size_t at = 8;
  for (int i = 0; i < 4; ++i) {
    const size_t length = orvi::LoadLE16(data + 2 * i);
    if (length == 0xFFFF) continue;
    const size_t take = i == 3 ? size - at : std::min(length, size - at);
    fs.PutFile(names[i], std::string_view(reinterpret_cast<const char*>(data) + at, take));
    at += take;
  }
  CPackageStore store;
  if (!store.Open(u"/s/", u"package")) return 0;
  for (int id = 0; id < store.GetRecordCount();) {
    const PackageRun& run = store.ReadRecords(id);
    if (run.records.empty() || run.records.size() > 100 || run.records[0].id != id) abort();
    for (const PackageRecord& r : run.records) {
      if (uint64_t{r.offset} + r.length > run.buffer.size()) abort();
    }
    id += static_cast<int>(run.records.size());
  }
  if (fs.CallCount(orvi::test::FsCall::kWrite) != 0 || fs.OpenHandleCount() != 0) abort();
  return 0;
}
