// Running SQL text in the benchmarks' SQLite anchors.
#pragma once

#include <sqlite3.h>

#include <cstdio>

namespace bench {

// Runs every statement of sql on db. True on success; false, with SQLite's message on stderr,
// when one fails.
inline bool ExecuteSql(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
  std::fprintf(stderr, "sqlite: %s: %s\n", sql, error ? error : "?");
  sqlite3_free(error);
  return false;
}

}  // namespace bench
