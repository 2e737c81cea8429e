// Open + one key lookup, each in a process of its own: tables_bench starts itself with
// --open-child, so no open finds what an earlier one left in memory, and the files can be evicted
// from the page cache first. The table opens as CTableBooks does (read-write, then its columns
// found); SQLite as one would for a single lookup: sqlite3_open_v2, one prepare, one step.
#pragma once

#include <cstdint>
#include <string>

#include "bench/tables/process_io.h"

enum class OpenEngine { kTableKind2, kTableKind3, kSqlite };

struct FreshOpen {
  double ms = -1;    // from before the open to the lookup's answer
  IoCounts open;     // what the open read
  IoCounts lookup;   // what the lookup read after it
  int32_t row = -1;  // the row found, -1 for none
};

// The child's part: argv is {program, "--open-child", engine number, database path, key, scheme
// path}. Prints one line for OpenInFreshProcess; the exit status.
int RunOpenChild(int argc, char** argv);

// Runs the child on the database at path (tables_bench's own files) and reads its line; false
// when it failed. evict drops the files of folder from the page cache first (posix_fadvise).
bool OpenInFreshProcess(OpenEngine engine, const std::string& path, int32_t key, const std::string& scheme,
                        const std::string& folder, bool evict, FreshOpen* result);
