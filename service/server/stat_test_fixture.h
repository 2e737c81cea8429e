// The statistics fixtures of tools/make_stat_fixtures.py (service/server/testdata/stat/).
#pragma once

#include <string>

#include "platform/file_system.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace orvi::test {

// The bytes of the fixture file, read from the source tree.
inline std::string StatFixture(const std::string& name) {
  return ReadAll(GetPosixFileSystem(), SourceDir() + "/service/server/testdata/stat/" + name);
}

// Puts the daily databases of 2024-01-29, -30, 02-01, -02 and -03 into folder of fs.
inline void PutStatDays(FaultFileSystem& fs, const std::string& folder) {
  for (const char* day : {"2024-01-29", "2024-01-30", "2024-02-01", "2024-02-02", "2024-02-03"}) {
    const std::string name = std::string("log_") + day + ".mdb";
    fs.PutFile(folder + name, StatFixture(name));
  }
}

}  // namespace orvi::test
