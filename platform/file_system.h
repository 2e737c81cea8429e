// The one seam through which the system touches files and folders.
//
// Everything that reads or writes user data goes through GetFileSystem(), so that
// tests can swap in a double that fails calls, drops unsynced data or caps the disk.
// Paths at this layer are UTF-8 with '/' separators. A call that changes something answers an
// FsStatus: success, or the failed operation with its path and errno (errno is set as well).
//
// Threads. A FileSystem is shared: any thread may call any of its members (and the free
// functions below) at any time; the POSIX one keeps no state between calls, and the test
// double makes each call atomic. A File is not shared: one thread uses it at a time, and
// Close or the destructor runs after its other calls have returned; two Files open on the
// same path may be used from two threads. ScopedFileSystem installs and removes a file
// system while no other thread is using the file layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs_status.h"

namespace orvi {

enum class OpenMode {
  kRead,            // existing file, read only
  kReadWrite,       // existing file, read and write
  kCreate,          // read and write; created empty when missing, kept when present
  kTruncate,        // read and write; created when missing, emptied when present
  kCreateExclusive  // read and write; fails with EEXIST when the path exists
};

// What Open does when the last name of the path is a symbolic link.
enum class OpenLinks {
  kFollow,  // opens the file the link leads to
  kRefuse,  // fails with ELOOP, so that a link planted in a store cannot redirect its writes
};

// An open file. Not thread-safe: one thread uses it at a time.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset; returns the count read (0 at or past the end), -1 on error.
  virtual int64_t ReadAt(int64_t offset, void* buffer, size_t n) = 0;
  // Writes all n bytes at offset, growing the file as needed; returns n, or -1 on error
  // (a short write, a full disk) with an unknown part of the range written.
  virtual int64_t WriteAt(int64_t offset, const void* data, size_t n) = 0;
  // The file's length, -1 on error.
  virtual int64_t Size() = 0;
  // True when the file is the one at path: false once it was deleted, moved away or renamed
  // over there, or on error. A handle kept open between calls tells by this that its path now
  // names another file or none.
  virtual bool IsAt(const std::string& path) = 0;
  // Sets the length; new bytes read as zero.
  [[nodiscard]] virtual FsStatus Resize(int64_t length) = 0;
  // Forces written data to the device.
  [[nodiscard]] virtual FsStatus Sync() = 0;
  // Sets the permission bits (0777 range) of the open file.
  [[nodiscard]] virtual FsStatus SetMode(uint32_t mode) = 0;
  // Closes the handle and reports the close error; later calls fail. The destructor
  // closes too, discarding the error.
  [[nodiscard]] virtual FsStatus Close() = 0;
};

struct DirEntry {
  std::string name;       // no folder part
  bool isFolder = false;  // a folder, or a link to one
  bool isLink = false;    // a symbolic link (walks of a tree do not descend through it)
};

struct FileStatus {
  bool exists = false;
  bool isFolder = false;
  int64_t size = 0;
  uint32_t mode = 0;       // permission bits, as in st_mode & 07777
  int64_t modifiedNs = 0;  // last modification, nanoseconds since the Unix epoch
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens path; null on failure, with the reason in *error when given. Links to folders above
  // the last name are always followed; links refuses or follows one at the last name. The
  // file is owned by the caller.
  virtual std::unique_ptr<File> Open(const std::string& path, OpenMode mode, FsError* error = nullptr,
                                     OpenLinks links = OpenLinks::kFollow) = 0;
  // Renames from to to. With replace false an existing target is an error (EEXIST)
  // and nothing changes; with replace true the target is replaced atomically.
  [[nodiscard]] virtual FsStatus Rename(const std::string& from, const std::string& to, bool replace) = 0;
  // As Rename with replace true, made for a target that is mostly new: there the file takes its
  // new name by a link and then loses the old one, which searches the target's folder once less.
  // Both names may be seen for a moment, and after a crash in between. The default renames.
  [[nodiscard]] virtual FsStatus MoveToNewName(const std::string& from, const std::string& to) {
    return Rename(from, to, true);
  }
  // Deletes a file (not a folder). A failure when it cannot be deleted or does not exist.
  virtual FsStatus Delete(const std::string& path) = 0;
  // Deletes an empty folder.
  virtual FsStatus DeleteFolder(const std::string& path) = 0;
  // Makes one folder; an existing folder is success.
  virtual FsStatus MakeFolder(const std::string& path) = 0;
  // Makes one folder that only its owner may enter (mode 0700). An existing path is
  // accepted only when it is a real folder (not a link) owned by this user; its mode is
  // then narrowed to 0700. A failure otherwise (EPERM for another owner's folder).
  [[nodiscard]] virtual FsStatus MakePrivateFolder(const std::string& path) = 0;
  // The entries of a folder without "." and "..", in the order the system lists them;
  // a failure, with *entries empty, when the folder cannot be read.
  [[nodiscard]] virtual FsStatus List(const std::string& folder, std::vector<DirEntry>* entries) = 0;
  virtual FileStatus Stat(const std::string& path) = 0;
  // Makes a rename or creation inside the folder durable.
  [[nodiscard]] virtual FsStatus SyncFolder(const std::string& folder) = 0;
};

// The process's file system: the real one unless a test has installed another.
FileSystem& GetFileSystem();

// The real file system over POSIX calls.
FileSystem& GetPosixFileSystem();

// Installs fs as the process's file system for the lifetime of the object (tests).
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& fs);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* m_previous;
};

// Reads a whole file through fs; false when it cannot be opened or read.
bool ReadWholeFile(FileSystem& fs, const std::string& path, std::vector<uint8_t>* bytes);

// How many random letters CreateUniqueFile puts between prefix and suffix.
inline constexpr size_t kUniqueNameLetters = 10;

// Creates a new empty file named prefix + kUniqueNameLetters random letters + suffix inside
// folder (which has no trailing '/'), never reusing an existing name. Returns the open file and its
// path in *path; null on failure, with the reason in *error when given.
std::unique_ptr<File> CreateUniqueFile(FileSystem& fs, const std::string& folder, const std::string& prefix,
                                       const std::string& suffix, std::string* path, FsError* error = nullptr);

// Random lower-case letters and digits from the system's random source.
std::string RandomNameLetters(size_t count);

}  // namespace orvi
