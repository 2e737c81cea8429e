// The folder a benchmark program with a main of its own keeps its files in.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace bench {

// keep when not empty (created when missing), else a new folder "<name>.XXXXXX" under $TMPDIR
// or /tmp; empty when it cannot be made.
inline std::string MakeWorkFolder(const std::string& keep, const std::string& name) {
  if (!keep.empty()) {
    std::filesystem::create_directories(keep);
    return keep;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + ".XXXXXX";
  return mkdtemp(work.data()) ? work : std::string();
}

}  // namespace bench
