// Item write, read and reopen times of the container file (kinds 2, 3 and 4) beside plain file
// I/O (one file, items at fixed offsets, pwrite/pread) and SQLite (one row per item, prepared
// statements, its data a bound blob), on the same data, in one run, every store in turn for
// each operation and item size. After the table the run prints the container's time ratios
// against both anchors, and the reopen's growth with the item count, from the figures of that
// same run.
//
// The same 16 MiB go into each, as items of 1 KiB, 64 KiB or 1 MiB. Nothing is synced (the
// container opens without OPEN_COMMIT, SQLite runs with synchronous=OFF in WAL mode), so the
// numbers compare the code paths over the operating system's page cache.
//   Write       : create an empty store, write every item (SQLite: in one transaction), flush,
//                 close; then, untimed, sync the files so that each round starts with no
//                 writeback pending.
//   Read        : read every item of an open store.
//   Reopen      : open the store, find one item (by name where the store has names), read 1 KiB
//                 of it, close.
//   ReopenItems : the same, read-only, on a container of 16,000 or 256,000 named 1 KiB items.
// Write also reports file_ratio: the bytes the store's files take on disk (their lengths) per
// byte of data.
// Files live in a fresh folder under $TMPDIR (or /tmp), removed at the end; the 256,000-item
// store takes about 1 GiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/run_summary.h"
#include "bench/work_folder.h"
#include "storage/containers/container_file.h"
#include "storage/containers/item_store.h"

namespace {

constexpr int64_t kTotalBytes = 16 << 20;

const std::string& Folder() { return bench::FolderRemovedAtExit("container_bench"); }

// The bytes of items items of size bytes, one after the other, made before any timing so that
// no benchmark times their making.
std::vector<uint8_t> ItemBytes(int64_t size, int items) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size * items));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / static_cast<size_t>(size));
  return bytes;
}

// One way of storing numbered items.
class Backend {
 public:
  virtual ~Backend() = default;
  // Makes an empty store and opens it for writing.
  virtual bool Create() = 0;
  virtual bool Open() = 0;
  virtual bool Write(int item, const uint8_t* data, int64_t n) = 0;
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

// Syncs every file of the folder.
void SyncFolder() {
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(Folder(), error)) {
    const int fd = ::open(file.path().c_str(), O_RDONLY);
    if (fd < 0) continue;
    ::fsync(fd);
    ::close(fd);
  }
}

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
  bool Write(int item, const uint8_t* data, int64_t n) override {
    CString name;
    name.Format(u"item %d", item);
    const int id = m_store->AddNamedItem(name, 0);
    if (static_cast<size_t>(item) >= m_ids.size()) m_ids.resize(static_cast<size_t>(item) + 1);
    m_ids[static_cast<size_t>(item)] = id;
    std::unique_ptr<CStream> stream = m_store->OpenItem(id);
    return stream && stream->WriteAt(0, data, static_cast<int>(n)) == n;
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
  // A new file, as the container makes one: truncating the old one instead would cost the
  // writes ext4's flush on close of a truncated file.
  bool Create() override {
    Close();
    ::unlink(m_path.c_str());
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    return m_fd >= 0;
  }
  bool Open() override {
    Close();
    m_fd = ::open(m_path.c_str(), O_RDWR);
    return m_fd >= 0;
  }
  bool Write(int item, const uint8_t* data, int64_t n) override {
    return pwrite(m_fd, data, static_cast<size_t>(n), item * m_itemSize) == n;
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

// One row per item, SQLite at its fastest usual way: one transaction per fill, each row a
// prepared INSERT with its data bound as a blob. Reads go through one blob handle moved from row
// to row (sqlite3_blob_reopen, then sqlite3_blob_read): measured here faster than a prepared
// SELECT of the blob by row id at every item size (16 MiB of 1 KiB items: 20 ms against 89 ms;
// of 64 KiB and 1 MiB items: 12 ms against 14 ms).
class SqliteBackend : public Backend {
 public:
  explicit SqliteBackend(std::string path) : m_path(std::move(path)) {}
  ~SqliteBackend() override { Close(); }
  bool Create() override {
    Close();
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((m_path + suffix).c_str());
    if (!Connect() || !Exec("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT UNIQUE, data BLOB)")) return false;
    return Prepare() && Exec("BEGIN");
  }
  bool Open() override { return Connect() && Prepare(); }
  bool Write(int item, const uint8_t* data, int64_t n) override {
    const std::string name = NameOf(item);
    sqlite3_reset(m_insert);
    sqlite3_bind_int(m_insert, 1, item + 1);
    sqlite3_bind_text(m_insert, 2, name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_blob(m_insert, 3, data, static_cast<int>(n), SQLITE_STATIC);
    return sqlite3_step(m_insert) == SQLITE_DONE;
  }
  bool Read(int item, uint8_t* buffer, int64_t n) override { return ReadRow(item + 1, buffer, n); }
  bool Find(int item, uint8_t* buffer, int64_t n) override {
    const std::string name = NameOf(item);
    sqlite3_reset(m_find);
    sqlite3_bind_text(m_find, 1, name.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(m_find) != SQLITE_ROW) return false;
    const sqlite3_int64 row = sqlite3_column_int64(m_find, 0);
    sqlite3_reset(m_find);
    return ReadRow(row, buffer, n);
  }
  bool Finish() override { return Exec("COMMIT") && Exec("BEGIN"); }
  void Close() override {
    if (!m_db) return;
    sqlite3_blob_close(m_blob);
    m_blob = nullptr;
    for (sqlite3_stmt** statement : {&m_insert, &m_find}) {
      sqlite3_finalize(*statement);
      *statement = nullptr;
    }
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
    m_db = nullptr;
  }
  int64_t FileBytes() const override { return LengthOf(m_path) + LengthOf(m_path + "-wal"); }

 private:
  static std::string NameOf(int item) { return "item " + std::to_string(item); }
  // WAL, and no syncing: the container in these benchmarks does not sync either.
  bool Connect() {
    Close();
    return sqlite3_open(m_path.c_str(), &m_db) == SQLITE_OK && Exec("PRAGMA journal_mode=wal") &&
           Exec("PRAGMA synchronous=off");
  }
  bool Prepare() {
    auto prepare = [this](const char* sql, sqlite3_stmt** statement) {
      return sqlite3_prepare_v2(m_db, sql, -1, statement, nullptr) == SQLITE_OK;
    };
    return prepare("INSERT INTO items(id, name, data) VALUES(?, ?, ?)", &m_insert) &&
           prepare("SELECT id FROM items WHERE name = ?", &m_find);
  }
  bool Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  // Reads n bytes of the row's blob through the one blob handle.
  bool ReadRow(sqlite3_int64 row, uint8_t* buffer, int64_t n) {
    const int moved = m_blob ? sqlite3_blob_reopen(m_blob, row)
                             : sqlite3_blob_open(m_db, "main", "items", "data", row, 0, &m_blob);
    return moved == SQLITE_OK && sqlite3_blob_read(m_blob, buffer, static_cast<int>(n), 0) == SQLITE_OK;
  }

  const std::string m_path;
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_insert = nullptr;
  sqlite3_stmt* m_find = nullptr;
  sqlite3_blob* m_blob = nullptr;
};

enum BackendKind { kKind2, kKind3, kKind4, kPlain, kSqlite };
const char* const kBackendNames[] = {"container_kind2", "container_kind3", "container_kind4", "pread_pwrite", "sqlite"};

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

// Fills a new store with items items of itemSize bytes taken from data in turn (data holds a
// whole number of items, one or more).
bool Fill(Backend& backend, const std::vector<uint8_t>& data, int64_t itemSize, int items) {
  if (!backend.Create()) return false;
  const int64_t itemsInData = static_cast<int64_t>(data.size()) / itemSize;
  for (int i = 0; i < items; ++i) {
    if (!backend.Write(i, data.data() + i % itemsInData * itemSize, itemSize)) return false;
  }
  return backend.Finish();
}

// Fills a new store with kTotalBytes of items of itemSize bytes.
bool Fill(Backend& backend, int64_t itemSize) {
  const int items = static_cast<int>(kTotalBytes / itemSize);
  return Fill(backend, ItemBytes(itemSize, items), itemSize, items);
}

void BM_Write(benchmark::State& state, int backendKind) {
  const int64_t itemSize = state.range(0);
  const int items = static_cast<int>(kTotalBytes / itemSize);
  const std::vector<uint8_t> data = ItemBytes(itemSize, items);
  std::unique_ptr<Backend> backend = MakeBackend(backendKind, itemSize);
  for (auto _ : state) {
    if (!Fill(*backend, data, itemSize, items)) state.SkipWithError("write failed");
    backend->Close();
    // Untimed: the dirty pages go to disk now, so that no later write waits on their writeback.
    state.PauseTiming();
    SyncFolder();
    state.ResumeTiming();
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

// The container file of items 1 KiB items, written once for every kind that reopens it (kinds
// 2 to 4 open the same file); empty when it could not be written.
CString StoreOfItems(int items) {
  static std::map<int, CString> made;
  auto found = made.find(items);
  if (found != made.end()) return found->second;
  const std::string path = Folder() + "/items_" + std::to_string(items) + ".dat";
  ContainerBackend writer(STORE_KIND_PLAIN, path);
  const bool written = Fill(writer, ItemBytes(1024, 1), 1024, items);
  writer.Close();
  // The file's dirty pages go to disk before any reopen is timed, as after each write benchmark:
  // the writeback of a fresh store of many items would otherwise run under its reopens.
  SyncFolder();
  return made[items] = written ? CString::FromUtf8(path) : CString();
}

void BM_ReopenItems(benchmark::State& state, int kind) {
  const int items = static_cast<int>(state.range(0));
  const CString path = StoreOfItems(items);
  if (path.IsEmpty()) state.SkipWithError("fill failed");
  std::vector<uint8_t> buffer(1024);
  int item = 0;
  for (auto _ : state) {
    std::unique_ptr<CItemStore> store = NewItemStore(kind);
    CString name;
    name.Format(u"item %d", item);
    std::unique_ptr<CStream> stream = store->Open(path, OPEN_READ) == 1 ? store->OpenItemByName(name) : nullptr;
    if (!stream || stream->ReadAt(0, buffer.data(), 1024) != 1024) state.SkipWithError("reopen failed");
    item = (item + 7919) % items;
  }
  state.SetItemsProcessed(state.iterations());
}

constexpr int64_t kItemSizes[] = {1 << 10, 64 << 10, 1 << 20};
constexpr int kFewItems = 16000;
constexpr int kManyItems = 256000;

// Every store runs one item size of one operation before the next, so that the figures a ratio
// compares are taken close together in time.
const int kRegistered = [] {
  const struct {
    const char* name;
    void (*function)(benchmark::State&, int);
    benchmark::TimeUnit unit;
  } operations[] = {{"Write/", BM_Write, benchmark::kMillisecond},
                    {"Read/", BM_Read, benchmark::kMillisecond},
                    {"Reopen/", BM_Reopen, benchmark::kMicrosecond}};
  for (const auto& operation : operations) {
    for (int64_t size : kItemSizes) {
      for (int backend = kKind2; backend <= kSqlite; ++backend) {
        benchmark::RegisterBenchmark((operation.name + std::string(kBackendNames[backend])).c_str(), operation.function,
                                     backend)
            ->Arg(size)
            ->Unit(operation.unit);
      }
    }
  }
  for (int backend = kKind2; backend <= kKind4; ++backend) {
    const int kinds[] = {STORE_KIND_SEGMENTED, STORE_KIND_CACHED_SEGMENTED, STORE_KIND_PLAIN};
    benchmark::RegisterBenchmark((std::string("ReopenItems/") + kBackendNames[backend]).c_str(), BM_ReopenItems,
                                 kinds[backend])
        ->Arg(kFewItems)
        ->Arg(kManyItems)
        ->MinTime(2)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

std::string SizeText(int64_t size) {
  return size >= (1 << 20) ? std::to_string(size >> 20) + " MiB" : std::to_string(size >> 10) + " KiB";
}

// One value in a printf format.
template <class T>
std::string Text(const char* format, T value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The ratios of this run: a container's time over an anchor's for the same work, so below 1
// the container is faster; and the reopen's growth from few items to many.
void PrintSummary(const bench::CRunTimes& times) {
  std::printf("\nRatios of this run, %u cores: container time / anchor time (below 1: the container is faster)\n",
              std::thread::hardware_concurrency());
  for (const std::string operation : {"Write", "Read"}) {
    for (int64_t size : kItemSizes) {
      const std::string suffix = "/" + std::to_string(size);
      double plain = 0;
      double sqlite = 0;
      const bool hasPlain = times.Find(operation + "/pread_pwrite" + suffix, &plain);
      const bool hasSqlite = times.Find(operation + "/sqlite" + suffix, &sqlite);
      std::string line;
      for (int backend = kKind2; backend <= kKind4; ++backend) {
        double container = 0;
        if (!times.Find(operation + "/" + kBackendNames[backend] + suffix, &container)) continue;
        line += Text("  kind %d:", backend - kKind2 + 2);
        if (hasPlain) line += Text(" %.2fx pread/pwrite", container / plain);
        if (hasSqlite) line += Text(hasPlain ? ", %.2fx sqlite" : " %.2fx sqlite", container / sqlite);
      }
      if (!line.empty()) std::printf("%-5s %-6s%s\n", operation.c_str(), SizeText(size).c_str(), line.c_str());
    }
  }
  for (int backend = kKind2; backend <= kKind4; ++backend) {
    const std::string name = std::string("ReopenItems/") + kBackendNames[backend] + "/";
    double few = 0;
    double many = 0;
    if (!times.Find(name + std::to_string(kFewItems), &few) || !times.Find(name + std::to_string(kManyItems), &many)) {
      continue;
    }
    std::printf("Reopen read-only, kind %d: %d items %.2f ms, %d items %.2f ms, ratio %.1fx (%dx the items)\n",
                backend - kKind2 + 2, kFewItems, few * 1e3, kManyItems, many * 1e3, many / few, kManyItems / kFewItems);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunWithSummary(argc, argv, PrintSummary); }
