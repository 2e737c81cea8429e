// The folder a benchmark program with a main of its own keeps its files in.
#pragma once

#include <stdlib.h>

#include <cstdlib>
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

// A new folder "<name>.XXXXXX" under $TMPDIR or /tmp, made at its first use and removed with its
// files when the program ends (by the static that holds its path, so the path outlives nothing
// that needs it). Each call should pass the same name; the program ends when it cannot be made.
inline const std::string& FolderRemovedAtExit(const std::string& name) {
  static const struct Folder {
    explicit Folder(const std::string& name) : path(MakeWorkFolder("", name)) {
      if (path.empty()) std::abort();
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  } folder(name);
  return folder.path;
}

}  // namespace bench
