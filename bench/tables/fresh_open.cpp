/*
 * Times an open plus one key lookup in a process of its own. OpenInFreshProcess evicts the files
 * if asked, starts this same program again through popen and parses the one line it prints. In
 * that child, RunOpenChild picks OpenSqlite or OpenTable, and both hand an open step and a lookup
 * step to Measure, which takes the times and the read counts. The printed line carries the result
 * back, so its field order must match the fscanf.
 */
#include "bench/tables/fresh_open.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/tables/table_books.h"
#include "storage/tables/classify_scheme_registry.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The open and the lookup of one engine, the reading of the counts between them left out of the time.
template <class Open, class Lookup>
FreshOpen Measure(Open open, Lookup lookup) {
  FreshOpen result;
  const IoCounts before = ReadIoCounts();
  const Clock::time_point start = Clock::now();
  // A failed open returns the default result, whose ms of -1 makes RunOpenChild exit with 1.
  if (!open()) return result;
  const Clock::time_point opened = Clock::now();
  result.open = IoSince(before);
  const IoCounts beforeLookup = ReadIoCounts();
  const Clock::time_point asked = Clock::now();
  result.row = lookup();
  const Clock::time_point answered = Clock::now();
  result.lookup = IoSince(beforeLookup);
  result.ms = Ms(start, opened) + Ms(asked, answered);
  return result;
}

FreshOpen OpenSqlite(const std::string& path, int32_t key) {
  sqlite3* db = nullptr;
  sqlite3_stmt* query = nullptr;
  const FreshOpen result = Measure(
      [&] {
        // sqlite3_open_v2 reads little by itself; the prepare makes SQLite load the schema, so
        // that cost lands in the open's counts.
        return sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(db, "SELECT row FROM books WHERE bookId = ?1", -1, &query, nullptr) == SQLITE_OK;
      },
      [&] {
        sqlite3_bind_int(query, 1, key);
        return sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int(query, 0) : -1;
      });
  // The statement goes first because sqlite3_close refuses a connection with unfinalized
  // statements; both calls accept null, as after a failed open.
  sqlite3_finalize(query);
  sqlite3_close(db);
  return result;
}

FreshOpen OpenTable(const std::string& path, int kind, int32_t key) {
  const CBookData noRows(0, 1);  // the child adds no rows
  CTableBooks table(path, kind, noRows);
  return Measure([&] { return table.Open(); },
                 [&] {
                   const std::vector<int32_t> rows = table.FindKey(key);
                   return rows.size() == 1 ? rows[0] : -1;
                 });
}

// Writes what is dirty and drops the pages of every file under folder from the page cache.
bool Evict(const std::string& folder) {
  bool all = true;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY);
    // all stands last so that a failure on one file does not stop the rest from being tried. The
    // sync comes first because POSIX_FADV_DONTNEED leaves dirty pages in the cache.
    all = fd >= 0 && fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 && all;
    if (fd >= 0) close(fd);
  }
  return all;
}

}  // namespace

int RunOpenChild(int argc, char** argv) {
  if (argc != 6) return 2;
  const auto engine = static_cast<OpenEngine>(std::atoi(argv[2]));
  const std::string path = argv[3];
  const int32_t key = std::atoi(argv[4]);
  // A fresh process starts without the scheme, and the table's classification index needs it
  // registered before the open.
  if (engine != OpenEngine::kSqlite &&
      !CClassifySchemeRegistry::GetInstance()->LoadScheme(u"PMWT", CString::FromUtf8(argv[5]))) {
    std::fprintf(stderr, "open child: cannot load the scheme %s\n", argv[5]);
    return 1;
  }
  const FreshOpen result =
      engine == OpenEngine::kSqlite
          ? OpenSqlite(path, key)
          : OpenTable(path, engine == OpenEngine::kTableKind2 ? STORE_KIND_SEGMENTED : STORE_KIND_CACHED_SEGMENTED,
                      key);
  if (result.ms < 0) return 1;
  std::printf("%.4f %lld %lld %lld %lld %d\n", result.ms, static_cast<long long>(result.open.readCalls),
              static_cast<long long>(result.open.readBytes), static_cast<long long>(result.lookup.readCalls),
              static_cast<long long>(result.lookup.readBytes), result.row);
  return 0;
}

bool OpenInFreshProcess(OpenEngine engine, const std::string& path, int32_t key, const std::string& scheme,
                        const std::string& folder, bool evict, FreshOpen* result) {
  if (evict && !Evict(folder)) {
    std::fprintf(stderr, "cannot evict the files of %s\n", folder.c_str());
    return false;
  }
  // The link is resolved here because /proc/self/exe inside the shell that popen starts would name
  // the shell.
  const std::string command = "'" + std::filesystem::read_symlink("/proc/self/exe").string() + "' --open-child " +
                              std::to_string(static_cast<int>(engine)) + " '" + path + "' " + std::to_string(key) +
                              " '" + scheme + "'";
  FILE* child = popen(command.c_str(), "r");
  if (!child) return false;
  long long counts[4] = {};
  const bool read = std::fscanf(child, "%lf %lld %lld %lld %lld %d", &result->ms, &counts[0], &counts[1], &counts[2],
                                &counts[3], &result->row) == 6;
  // pclose waits for the child and must run even when the scan failed, so its outcome is kept
  // apart from read.
  const bool ended = pclose(child) == 0;
  result->open = {counts[0], counts[1], 0, 0};
  result->lookup = {counts[2], counts[3], 0, 0};
  return read && ended;
}
