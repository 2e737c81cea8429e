/*
 * Keeps the process-wide choice of file system and builds whole-file reads and uniquely named
 * files on the FileSystem interface. ScopedFileSystem swaps the pointer that GetFileSystem reads.
 * CreateUniqueFile draws names from RandomNameLetters and leaves the test for a taken name to the
 * exclusive open, so testing and creating are one step.
 */
#include "platform/file_system.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>

namespace orvi {

namespace {

std::atomic<FileSystem*> g_current{nullptr};

}  // namespace

FileSystem& GetFileSystem() {
  FileSystem* fs = g_current.load(std::memory_order_acquire);
  return fs ? *fs : GetPosixFileSystem();
}

ScopedFileSystem::ScopedFileSystem(FileSystem& fs) : m_previous(g_current.exchange(&fs)) {}

// Nested scopes must end in reverse order, or a pointer to an already replaced file system comes
// back.
ScopedFileSystem::~ScopedFileSystem() { g_current.store(m_previous); }

bool ReadWholeFile(FileSystem& fs, const std::string& path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  std::unique_ptr<File> file = fs.Open(path, OpenMode::kRead);
  if (!file) return false;
  const int64_t size = file->Size();
  if (size < 0 || static_cast<uint64_t>(size) > SIZE_MAX / 2) return false;
  bytes->resize(static_cast<size_t>(size));
  // An empty file skips the read, since data() of an empty vector may be null.
  const int64_t got = size ? file->ReadAt(0, bytes->data(), bytes->size()) : 0;
  if (got < 0) return false;
  bytes->resize(static_cast<size_t>(got));  // the file may have shrunk meanwhile
  return true;
}

std::string RandomNameLetters(size_t count) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out(count, 'a');
  uint8_t random[64];
  size_t have = 0, used = 0;
  for (size_t i = 0; i < count; ++i) {
    if (used == have) {
      const ssize_t got = getrandom(random, sizeof random, 0);
      if (got > 0) {
        have = static_cast<size_t>(got);
      } else {  // no kernel source: fall back on the library's
        std::random_device device;
        for (auto& b : random) b = static_cast<uint8_t>(device());
        have = sizeof random;
      }
      used = 0;
    }
    // 252 is the largest multiple of 36 not above 256: no bias.
    const uint8_t b = random[used++];
    // Bytes 252 to 255 would give a to d an eighth chance against seven for the others. Stepping i
    // back repeats the position; at 0 it wraps and ++i brings it back to 0.
    if (b >= 252) {
      --i;
      continue;
    }
    out[i] = kLetters[b % 36];
  }
  return out;
}

std::unique_ptr<File> CreateUniqueFile(FileSystem& fs, const std::string& folder, const std::string& prefix,
                                       const std::string& suffix, std::string* path, FsError* error) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // Starting at EEXIST lets the loop run; another error ends it at once, and 100 taken names
  // report EEXIST.
  FsError reason = EEXIST;
  for (int attempt = 0; attempt < 100 && reason == EEXIST; ++attempt) {
    std::string candidate = base + prefix + RandomNameLetters(kUniqueNameLetters) + suffix;
    std::unique_ptr<File> file = fs.Open(candidate, OpenMode::kCreateExclusive, &reason);
    if (file) {
      if (path) *path = std::move(candidate);
      if (error) *error = 0;
      return file;
    }
  }
  if (error) *error = reason;
  return nullptr;
}

}  // namespace orvi
