// Item write, read and reopen throughput of the container file (kinds 2, 3 and 4) beside plain
// file I/O (one file, items at fixed offsets, pwrite/pread) and SQLite blob I/O (one row per
// item, sqlite3_blob_write/read), on the same data, in one run.
//
// The same 16 MiB go into each, as items of 1 KiB, 64 KiB or 1 MiB. Nothing is synced (the
// container opens without OPEN_COMMIT, SQLite runs with synchronous=OFF in WAL mode), so the
// numbers compare the code paths over the operating system's page cache.
//   Write  : create an empty store, write every item, flush, close.
//   Read   : read every item of an open store.
//   Reopen : open the store, find one item (by name where the store has names), read 1 KiB
//            of it, close.
// Write also reports file_ratio: the bytes the store's files take on disk (their lengths) per
// byte of data.
// Files live in a fresh folder under $TMPDIR (or /tmp), removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage/containers/container_file.h"
#include "storage/containers/item_store.h"

namespace {

constexpr int64_t kTotalBytes = 16 << 20;

std::string Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/container_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

std::vector<uint8_t> ItemBytes(int64_t size, int item) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + item);
  return bytes;
}

// One way of storing numbered items.
class Backend {
 public:
  virtual ~Backend() = default;
  // Makes an empty store and opens it for writing.
  virtual bool Create() = 0;
  virtual bool Open() = 0;
  virtual bool Write(int item, const std::vector<uint8_t>& data) = 0;
  // Reads n bytes of the item into buffer.
  virtual bool Read(int item, uint8_t* buffer, int64_t n) = 0;
  // Finds the item as a caller would that knows its name, and reads n bytes of it.
  virtual bool Find(int item, uint8_t* buffer, int64_t n) { return Read(item, buffer, n); }
  // Makes what was written durable as far as this store goes (flush or commit).
  virtual bool Finish() = 0;
  virtual void Close() = 0;
  // The length of the store's files, closed.
  virtual int64_t FileBytes() const = 0;
};

int64_t LengthOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<int64_t>(size);
}

class ContainerBackend : public Backend {
 public:
  ContainerBackend(int kind, std::string path) : m_kind(kind), m_path(CString::FromUtf8(path)) {}
  bool Create() override {
    m_ids.clear();
    return CreateItemStoreFile(m_kind, m_path) && Open();
  }
  bool Open() override {
    m_store = NewItemStore(m_kind);
    return m_store->Open(m_path, OPEN_READWRITE) == 1;
  }
  bool Write(int item, const std::vector<uint8_t>& data) override {
    CString name;
    name.Format(u"item %d", item);
    const int id = m_store->AddNamedItem(name, 0);
    if (static_cast<size_t>(item) >= m_ids.size()) m_ids.resize(static_cast<size_t>(item) + 1);
    m_ids[static_cast<size_t>(item)] = id;
    std::unique_ptr<CStream> stream = m_store->OpenItem(id);
    const int n = static_cast<int>(data.size());
    return stream && stream->WriteAt(0, data.data(), n) == n;
  }
  bool Read(int item, uint8_t* buffer, int64_t n) override {
    std::unique_ptr<CStream> stream = m_store->OpenItem(m_ids[static_cast<size_t>(item)]);
    return stream && stream->ReadAt(0, buffer, static_cast<int>(n)) == n;
  }
  bool Find(int item, uint8_t* buffer, int64_t n) override {
    CString name;
    name.Format(u"item %d", item);
    std::unique_ptr<CStream> stream = m_store->OpenItemByName(name);
    return stream && stream->ReadAt(0, buffer, static_cast<int>(n)) == n;
  }
  bool Finish() override { return m_store->Flush() == 1; }
  void Close() override { m_store.reset(); }
  int64_t FileBytes() const override { return LengthOf(m_path.ToUtf8()); }

 private:
  const int m_kind;
  const CString m_path;
  std::unique_ptr<CItemStore> m_store;
  std::vector<int> m_ids;
};

// Items of one size side by side in one file: no directory, no allocation; the floor.
class PlainFileBackend : public Backend {
 public:
  PlainFileBackend(std::string path, int64_t itemSize) : m_path(std::move(path)), m_itemSize(itemSize) {}
  ~PlainFileBackend() override { Close(); }
  bool Create() override {
    Close();
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    return m_fd >= 0;
  }
  bool Open() override {
    Close();
    m_fd = ::open(m_path.c_str(), O_RDWR);
    return m_fd >= 0;
  }
  bool Write(int item, const std::vector<uint8_t>& data) override {
    return pwrite(m_fd, data.data(), data.size(), item * m_itemSize) == static_cast<ssize_t>(data.size());
  }
  bool Read(int item, uint8_t* buffer, int64_t n) override {
    return pread(m_fd, buffer, static_cast<size_t>(n), item * m_itemSize) == n;
  }
  bool Finish() override { return true; }
  void Close() override {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  int64_t FileBytes() const override { return LengthOf(m_path); }

 private:
  const std::string m_path;
  const int64_t m_itemSize;
  int m_fd = -1;
};

// One row per item, its data a blob written and read through the incremental blob calls.
class SqliteBackend : public Backend {
 public:
  explicit SqliteBackend(std::string path) : m_path(std::move(path)) {}
  ~SqliteBackend() override { Close(); }
  bool Create() override {
    Close();
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((m_path + suffix).c_str());
    return Open() && Exec("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT UNIQUE, data BLOB)") &&
           Exec("BEGIN");
  }
  bool Open() override {
    Close();
    if (sqlite3_open(m_path.c_str(), &m_db) != SQLITE_OK) return false;
    return Exec("PRAGMA journal_mode=wal") && Exec("PRAGMA synchronous=off");
  }
  bool Write(int item, const std::vector<uint8_t>& data) override {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(m_db, "INSERT INTO items(id, name, data) VALUES(?, ?, zeroblob(?))", -1, &insert, nullptr);
    const std::string name = "item " + std::to_string(item);
    sqlite3_bind_int(insert, 1, item + 1);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, static_cast<int>(data.size()));
    const bool inserted = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_finalize(insert);
    sqlite3_blob* blob = nullptr;
    if (!inserted || sqlite3_blob_open(m_db, "main", "items", "data", item + 1, 1, &blob) != SQLITE_OK) return false;
    const bool written = sqlite3_blob_write(blob, data.data(), static_cast<int>(data.size()), 0) == SQLITE_OK;
    sqlite3_blob_close(blob);
    return written;
  }
  bool Read(int item, uint8_t* buffer, int64_t n) override { return ReadRow(item + 1, buffer, n); }
  bool Find(int item, uint8_t* buffer, int64_t n) override {
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT id FROM items WHERE name = ?", -1, &find, nullptr);
    const std::string name = "item " + std::to_string(item);
    sqlite3_bind_text(find, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const sqlite3_int64 row = sqlite3_step(find) == SQLITE_ROW ? sqlite3_column_int64(find, 0) : -1;
    sqlite3_finalize(find);
    return row > 0 && ReadRow(row, buffer, n);
  }
  bool Finish() override { return Exec("COMMIT") && Exec("BEGIN"); }
  void Close() override {
    if (!m_db) return;
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
    m_db = nullptr;
  }
  int64_t FileBytes() const override { return LengthOf(m_path) + LengthOf(m_path + "-wal"); }

 private:
  bool Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  bool ReadRow(sqlite3_int64 row, uint8_t* buffer, int64_t n) {
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(m_db, "main", "items", "data", row, 0, &blob) != SQLITE_OK) return false;
    const bool read = sqlite3_blob_read(blob, buffer, static_cast<int>(n), 0) == SQLITE_OK;
    sqlite3_blob_close(blob);
    return read;
  }

  const std::string m_path;
  sqlite3* m_db = nullptr;
};

enum BackendKind { kKind2, kKind3, kKind4, kPlain, kSqlite };
const char* const kBackendNames[] = {"container_kind2", "container_kind3", "container_kind4", "pread_pwrite", "sqlite_blob"};

std::unique_ptr<Backend> MakeBackend(int backend, int64_t itemSize) {
  const std::string path = Folder() + "/" + kBackendNames[backend] + "_" + std::to_string(itemSize);
  switch (backend) {
    case kKind2: return std::make_unique<ContainerBackend>(STORE_KIND_SEGMENTED, path + ".dat");
    case kKind3: return std::make_unique<ContainerBackend>(STORE_KIND_CACHED_SEGMENTED, path + ".dat");
    case kKind4: return std::make_unique<ContainerBackend>(STORE_KIND_PLAIN, path + ".dat");
    case kPlain: return std::make_unique<PlainFileBackend>(path + ".bin", itemSize);
    default: return std::make_unique<SqliteBackend>(path + ".sqlite");
  }
}

bool Fill(Backend& backend, int64_t itemSize) {
  const int items = static_cast<int>(kTotalBytes / itemSize);
  if (!backend.Create()) return false;
  for (int i = 0; i < items; ++i) {
    if (!backend.Write(i, ItemBytes(itemSize, i))) return false;
  }
  return backend.Finish();
}

void BM_Write(benchmark::State& state, int backendKind) {
  const int64_t itemSize = state.range(0);
  std::unique_ptr<Backend> backend = MakeBackend(backendKind, itemSize);
  for (auto _ : state) {
    if (!Fill(*backend, itemSize)) state.SkipWithError("write failed");
    backend->Close();
  }
  state.SetBytesProcessed(state.iterations() * kTotalBytes);
  state.SetItemsProcessed(state.iterations() * (kTotalBytes / itemSize));
  state.counters["file_ratio"] = static_cast<double>(backend->FileBytes()) / kTotalBytes;
}

void BM_Read(benchmark::State& state, int backendKind) {
  const int64_t itemSize = state.range(0);
  std::unique_ptr<Backend> backend = MakeBackend(backendKind, itemSize);
  if (!Fill(*backend, itemSize)) state.SkipWithError("fill failed");
  backend->Close();
  if (!backend->Open()) state.SkipWithError("open failed");
  std::vector<uint8_t> buffer(static_cast<size_t>(itemSize));
  const int items = static_cast<int>(kTotalBytes / itemSize);
  for (auto _ : state) {
    for (int i = 0; i < items; ++i) {
      if (!backend->Read(i, buffer.data(), itemSize)) state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  backend->Close();
  state.SetBytesProcessed(state.iterations() * kTotalBytes);
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_Reopen(benchmark::State& state, int backendKind) {
  const int64_t itemSize = state.range(0);
  std::unique_ptr<Backend> backend = MakeBackend(backendKind, itemSize);
  if (!Fill(*backend, itemSize)) state.SkipWithError("fill failed");
  backend->Close();
  const int items = static_cast<int>(kTotalBytes / itemSize);
  std::vector<uint8_t> buffer(1024);
  int item = 0;
  for (auto _ : state) {
    if (!backend->Open() || !backend->Find(item, buffer.data(), 1024)) state.SkipWithError("reopen failed");
    backend->Close();
    item = (item + 7919) % items;
  }
  state.SetItemsProcessed(state.iterations());
}

const int kRegistered = [] {
  for (int backend = kKind2; backend <= kSqlite; ++backend) {
    const std::string name = kBackendNames[backend];
    for (auto* b : {benchmark::RegisterBenchmark(("Write/" + name).c_str(), BM_Write, backend),
                    benchmark::RegisterBenchmark(("Read/" + name).c_str(), BM_Read, backend)}) {
      b->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("Reopen/" + name).c_str(), BM_Reopen, backend)
        ->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
  }
  return 0;
}();

// Removes the folder when the program ends.
const struct FolderRemover {
  ~FolderRemover() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
  }
} kRemover;

}  // namespace
