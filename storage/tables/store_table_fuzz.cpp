// Fuzzed bytes -> CStoreTable::Open of table "books" of the reference database
// (table_walk_for_fuzz.h), whose root stream and row store they replace: a 16-bit little-endian
// length n, the root stream's n bytes (fewer when the input ends), then the row store. The data
// and index streams stay as they were. An open for reading writes nothing; a table that opens is
// walked and checked, then opened for writing, changed and closed, and must open again. Runs on
// the in-memory file system with a capped disk.
//
// With ORVI_WRITE_SEEDS set to a folder, the seed of tests/fuzz_corpus/store_table/ is written
// there at start.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/fulltext/whole_item.h"
#include "storage/tables/table_check.h"
#include "storage/tables/table_walk_for_fuzz.h"

namespace {

constexpr const char16_t* kRoot = u"books.Root";
constexpr const char16_t* kRowStore = u"books.Data";

// The reference database's store, open with flags; aborts when it does not open.
std::unique_ptr<CItemStore> OpenStore(int flags) {
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  if (!store->Open(orvi::test::kFuzzDatabasePath, flags)) abort();
  return store;
}

std::string ItemText(CItemStore* store, const CString& name) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeItem(store, store->IdOfName(name), &bytes)) abort();
  return std::string(bytes.begin(), bytes.end());
}

void WriteSeed(const std::string& folder) {
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  orvi::test::PutFuzzDatabase(&fs);
  std::unique_ptr<CItemStore> store = OpenStore(OPEN_READ);
  const std::string root = ItemText(store.get(), kRoot);
  std::string seed(2, '\0');
  orvi::StoreLE16(seed.data(), static_cast<uint16_t>(root.size()));
  seed += root + ItemText(store.get(), kRowStore);
  orvi::test::WriteFuzzSeed(folder, "books", seed);
}

void PutItem(CItemStore* store, const CString& name, const std::string& bytes) {
  if (!WriteWholeItem(store, store->IdOfName(name), std::vector<uint8_t>(bytes.begin(), bytes.end()))) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (const char* folder = std::getenv("ORVI_WRITE_SEEDS")) WriteSeed(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  orvi::test::PutFuzzDatabase(&fs);
  const size_t rootBytes = std::min<size_t>(orvi::LoadLE16(data), size - 2);
  const std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);
  int rootItem = -1;
  {
    std::unique_ptr<CItemStore> store = OpenStore(OPEN_READWRITE);
    rootItem = store->IdOfName(kRoot);
    PutItem(store.get(), kRoot, input.substr(0, rootBytes));
    PutItem(store.get(), kRowStore, input.substr(rootBytes));
    if (store->Close() != 1) abort();
  }
  fs.SetCapacity(fs.UsedBytes() + (8 << 20));

  const orvi::test::FuzzFiles before = orvi::test::AllFiles(fs);
  {
    std::unique_ptr<CItemStore> store = OpenStore(OPEN_READ);
    CStoreTable table;
    if (table.Open(store.get(), rootItem)) {
      orvi::test::WalkTable(table);
      CheckStoreTable(store.get(), rootItem);
    }
  }
  if (orvi::test::AllFiles(fs) != before) abort();  // reading writes nothing

  std::unique_ptr<CItemStore> store = OpenStore(OPEN_READWRITE);
  auto table = std::make_unique<CStoreTable>();
  if (!table->Open(store.get(), rootItem)) return 0;
  orvi::test::ChangeTable(table.get());
  if (table->Close() != 1) return 0;
  if (!table->Open(store.get(), rootItem)) abort();  // what the table wrote opens again
  orvi::test::WalkTable(*table);
  return 0;
}
