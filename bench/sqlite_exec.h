// Running SQL text in the benchmarks' SQLite anchors and reading what they answer.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// The first column of every row of the statement as numbers, in the order stepped, and the
// statement reset; nullopt when a step fails.
inline std::optional<std::vector<int32_t>> StepRowids(sqlite3_stmt* statement) {
  std::vector<int32_t> rowids;
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    rowids.push_back(static_cast<int32_t>(sqlite3_column_int64(statement, 0)));
  }
  sqlite3_reset(statement);
  if (step != SQLITE_DONE) return std::nullopt;
  return rowids;
}

// The size of the database file at path; -1 when it cannot be read.
inline int64_t DatabaseBytes(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

}  // namespace bench
