// Pack-file bytes -> CPackFile::Open, then every entry of the directory read by its name
// and as text, through the in-memory file system.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/file_system.h"
#include "storage/containers/pack_file.h"
#include "tests/support/fault_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  fs.PutFile("/in.pkg2", std::string_view(reinterpret_cast<const char*>(data), size));
  CPackFile pack;
  if (!pack.Open(u"/in.pkg2")) {
    if (pack.GetEntryCount() != 0 || fs.OpenHandleCount() != 0) abort();
    return 0;
  }
  for (int i = 0; i < pack.GetEntryCount(); ++i) {
    const CString name = pack.GetEntryName(i);
    const CPackFile::Entry entry = pack.FindEntryAnyCase(name);
    const std::unique_ptr<CByteBlock> block = pack.ReadEntry(name);
    // Another entry of the same name may come first; whichever is found is read whole.
    if (entry.dataLength == 0 ? block != nullptr : !block || block->length != static_cast<int>(entry.dataLength)) {
      abort();
    }
    int units = 0;
    const std::unique_ptr<char16_t[]> text = pack.ReadEntryInto(name, &units);
    if (text && (text[units] != 0 || units > static_cast<int>(entry.dataLength / 2))) abort();
    pack.ReadEntryText(name);
  }
  for (const char16_t* name : {u"metadata", u"manifest", u"__OKB.TYPE", u""}) pack.ReadEntryText(name);
  if (fs.CallCount(orvi::test::FsCall::kWrite) != 0) abort();
  return 0;
}
