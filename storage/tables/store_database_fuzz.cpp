// Fuzzed bytes -> CStoreDatabase::Open of the reference database (table_walk_for_fuzz.h). The
// first byte says what the rest stands for: odd, its header stream; even, a 32-bit little-endian
// offset and bytes written over its store file there (the offset taken modulo the file's size;
// the file grows when they reach past its end), since a whole store file is larger than the
// inputs a fuzz run takes.
// An open for reading writes nothing; a database that opens is walked, then opened for writing,
// changed (every table, and a new one) and closed, and what it wrote must open again. Runs on
// the in-memory file system with a capped disk.
//
// With ORVI_WRITE_SEEDS set to a folder, the seeds of tests/fuzz_corpus/store_database/ are
// written there at start.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/fulltext/whole_item.h"
#include "storage/tables/database_header.h"
#include "storage/tables/table_walk_for_fuzz.h"

namespace {

const std::string kStorePath = CString(orvi::test::kFuzzDatabasePath).ToUtf8();

std::vector<uint8_t> ReferenceHeader() {
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  std::vector<uint8_t> bytes;
  if (!store->Open(orvi::test::kFuzzDatabasePath, OPEN_READ) ||
      !ReadWholeItem(store.get(), store->IdOfName(CString(kDatabaseHeaderItem)), &bytes)) {
    abort();
  }
  return bytes;
}

void WriteSeeds(const std::string& folder) {
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  orvi::test::PutFuzzDatabase(&fs);
  const std::vector<uint8_t> header = ReferenceHeader();
  CDatabaseHeader empty{u"古籍书库", {}};
  const std::vector<uint8_t> emptyHeader = EncodeDatabaseHeader(empty);
  // The file's first and last 32 KiB: its header and the regions of its last flush.
  const std::string file = fs.GetFile(kStorePath).value_or(std::string());
  for (const size_t at : {size_t{0}, file.size() - 0x8000}) {
    std::string patch(5, '\0');
    orvi::StoreLE32(patch.data() + 1, static_cast<uint32_t>(at));
    orvi::test::WriteFuzzSeed(folder, "store_file_at_" + std::to_string(at), patch + file.substr(at, 0x8000));
  }
  orvi::test::WriteFuzzSeed(folder, "header_two_tables", '\1' + std::string(header.begin(), header.end()));
  orvi::test::WriteFuzzSeed(folder, "header_no_tables", '\1' + std::string(emptyHeader.begin(), emptyHeader.end()));
}

void WalkDatabase(CStoreDatabase* db) {
  for (int i = 0; i < db->GetTableCount(); ++i) {
    CStoreTable* table = db->GetTable(i);
    if (db->FindTable(table->GetName()) == nullptr) abort();
    orvi::test::WalkTable(*table);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (const char* folder = std::getenv("ORVI_WRITE_SEEDS")) WriteSeeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  orvi::test::PutFuzzDatabase(&fs);
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    if (input.size() < 4) return 0;
    std::string file = fs.GetFile(kStorePath).value_or(std::string());
    const size_t at = orvi::LoadLE32(input.data()) % file.size();
    const std::string patch = input.substr(4);
    if (at + patch.size() > file.size()) file.resize(at + patch.size());
    file.replace(at, patch.size(), patch);
    fs.PutFile(kStorePath, file);
  } else {
    std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
    if (!store->Open(orvi::test::kFuzzDatabasePath, OPEN_READWRITE) ||
        !WriteWholeItem(store.get(), store->IdOfName(CString(kDatabaseHeaderItem)),
                        std::vector<uint8_t>(input.begin(), input.end())) ||
        store->Close() != 1) {
      abort();
    }
  }
  fs.SetCapacity(fs.UsedBytes() + (8 << 20));

  const orvi::test::FuzzFiles before = orvi::test::AllFiles(fs);
  {
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    if (db.Open(orvi::test::kFuzzDatabasePath, OPEN_READ)) WalkDatabase(&db);
  }
  if (orvi::test::AllFiles(fs) != before) abort();  // reading writes nothing

  CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
  if (!db.Open(orvi::test::kFuzzDatabasePath, OPEN_READWRITE)) return 0;
  for (int i = 0; i < db.GetTableCount(); ++i) orvi::test::ChangeTable(db.GetTable(i));
  const bool created = db.CreateTable(u"fuzz", orvi::test::FuzzTableSchema()) == 1;
  if (created) orvi::test::AddFuzzRow(db.FindTable(u"fuzz"), 0);
  const int tables = db.GetTableCount();
  if (db.Close() != 1) return 0;

  CStoreDatabase reopened(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
  if (!reopened.Open(orvi::test::kFuzzDatabasePath, OPEN_READ) || reopened.GetTableCount() != tables) abort();
  WalkDatabase(&reopened);
  return 0;
}
