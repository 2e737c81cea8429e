// Damaged flat container files -> open, every item and name read, then a change and a reopen.
//
// The input is a list of 5-byte patches {u32 offset, u8 byte} laid over a small valid file
// with a chained item, a deleted entry and names (made once, in memory), so that short inputs
// reach the headers, the directory, the run tables and the name table. A patch at offset
// 0xFFFFFFFF cuts the file to byte × 4096 bytes instead.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "storage/containers/flat_container_file.h"
#include "tests/support/fault_file_system.h"

namespace {

// A small cache keeps each run quick.
constexpr int kCacheBytes = 16 * 4096;

std::string MakeBase() {
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  if (!CFlatContainerFile::Create(u"/f")) abort();
  CFlatContainerFile store;
  if (!store.Open(u"/f", OPEN_READWRITE)) abort();
  const std::string small(3000, 's');
  const std::string large(0x20001, 'L');
  store.OpenItem(store.AddNamedItem(u"text", 1))->WriteAt(0, small.data(), static_cast<int>(small.size()));
  store.OpenItem(store.AddItem(0))->WriteAt(0, large.data(), static_cast<int>(large.size()));
  store.DeleteItem(store.AddNamedItem(u"gone", 0));
  store.OpenItem(store.AddNamedItem(u"last", 0))->WriteAt(0, small.data(), 100);
  if (!store.Close()) abort();
  return fs.GetFile("/f").value_or("");
}

void ReadEverything(CFlatContainerFile& store) {
  std::string buffer(1 << 16, '\0');
  for (int i = 0; i < store.Count(); ++i) {
    std::unique_ptr<CStream> stream = store.OpenItem(store.IdAt(i));
    if (!stream) continue;
    const int64_t size = stream->GetSize();
    for (int64_t at = 0; at < size && at < (int64_t{1} << 22); at += static_cast<int64_t>(buffer.size())) {
      if (stream->ReadAt(at, buffer.data(), static_cast<int>(buffer.size())) <= 0) abort();
    }
  }
  for (const CString& name : store.ListNames()) store.NameOfId(store.IdOfName(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = MakeBase();
  std::string bytes = base;
  for (size_t at = 0; at + 5 <= size; at += 5) {
    const uint32_t offset = orvi::LoadLE32(data + at);
    if (offset == 0xFFFFFFFF) {
      bytes.resize(std::min(bytes.size(), size_t{data[at + 4]} * 4096));
    } else if (!bytes.empty()) {
      bytes[offset % bytes.size()] = static_cast<char>(data[at + 4]);
    }
  }
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  fs.PutFile("/f", bytes);
  {
    CFlatContainerFile store;
    store.SetPageCacheSize(kCacheBytes);
    if (store.Open(u"/f", OPEN_READ)) {
      // An open that succeeds has checked the whole structure.
      if (!store.CheckIntegrity()) abort();
      ReadEverything(store);
      store.Close();
      if (fs.GetFile("/f") != bytes) abort();  // read-only writes nothing
    }
  }
  CFlatContainerFile store;
  store.SetPageCacheSize(kCacheBytes);
  if (!store.Open(u"/f", OPEN_READWRITE)) return 0;
  const std::string more(0x30000, 'm');
  store.OpenItem(store.AddItem(0))->WriteAt(0, more.data(), static_cast<int>(more.size()));
  store.DeleteItem(store.IdAt(store.Count() - 2));
  if (!store.Close()) abort();
  if (!store.Open(u"/f", OPEN_READWRITE) || !store.CheckIntegrity()) abort();
  ReadEverything(store);
  return 0;
}
