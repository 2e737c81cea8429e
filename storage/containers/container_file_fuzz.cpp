// File bytes -> CContainerFile::Open, then every item enumerated and read, the names looked
// up and the checker run; then the same bytes opened for writing, changed, flushed and
// reopened. Runs on the in-memory file system with a capped disk.
//
// Inputs of even length are padded with zeros to a whole number of big blocks, at least
// four, so that short inputs stand for files that can pass the length check; odd-length
// inputs are taken as they are.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "storage/containers/container_file.h"
#include "tests/support/fault_file_system.h"

namespace {

void ReadEverything(CContainerFile* store) {
  std::vector<uint8_t> buffer(1 << 16);
  for (int i = 0; i < store->Count(); ++i) {
    const int id = store->IdAt(i);
    if (id < 0) continue;
    std::unique_ptr<CStream> stream = store->OpenItem(id);
    if (!stream) abort();  // a live entry always opens
    const int64_t size = stream->GetSize();
    for (int64_t at = 0; at < size;) {
      const int got = stream->ReadAt(at, buffer.data(), static_cast<int>(buffer.size()));
      if (got <= 0) break;
      at += got;
    }
    store->NameOfId(id);
  }
  for (const CString& name : store->ListNames()) {
    if (store->IdOfName(name) < 0) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size % 2 == 0) {
    const size_t block = static_cast<size_t>(PAGED_BLOCK_SIZE);
    bytes.resize(std::max<size_t>(4 * block, (size + block - 1) / block * block), '\0');
  }
  fs.PutFile("/in.dat", bytes);
  fs.SetCapacity(static_cast<int64_t>(bytes.size()) + (8 << 20));

  bool sound = false;
  for (int kind : {STORE_KIND_PLAIN, STORE_KIND_CACHED_SEGMENTED}) {
    CContainerFile store(kind);
    store.SetPageCacheSize(16 * 4096);
    if (!store.Open(u"/in.dat", OPEN_READ)) continue;
    ReadEverything(&store);
    CString problem;
    sound = store.Check(&problem);
    store.Close();
  }
  if (fs.GetFile("/in.dat") != bytes) abort();  // reading writes nothing

  CContainerFile store(STORE_KIND_PLAIN);
  if (!store.Open(u"/in.dat", OPEN_READWRITE)) return 0;
  std::vector<uint8_t> fill(70000, 0x5A);
  const int added = store.AddNamedItem(u"fuzz", 0);
  if (added > 0) store.OpenItem(added)->WriteAt(0, fill.data(), static_cast<int>(fill.size()));
  for (int i = 0; i < store.Count(); ++i) {
    std::unique_ptr<CStream> stream = store.OpenItem(store.IdAt(i));
    if (stream) stream->SetSize(stream->GetSize() + 5000);
  }
  if (store.Count() > 3) store.DeleteItem(store.IdAt(3));
  const bool flushed = store.Close() == 1;
  // What this store wrote itself opens again, and a file that was sound stays sound.
  if (flushed) {
    CContainerFile reopened(STORE_KIND_PLAIN);
    if (!reopened.Open(u"/in.dat", OPEN_READ)) abort();
    ReadEverything(&reopened);
    CString problem;
    if (sound && !reopened.Check(&problem)) abort();
  }
  return 0;
}
