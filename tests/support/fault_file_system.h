// An in-memory file system for tests, with fault injection.
//
// It keeps folders and files in memory and implements the whole FileSystem seam. On top
// of that it can:
//   - fail the nth call of one kind (or of any kind), once or from then on, with a chosen
//     errno (FailCall, FailCallsFrom);
//   - cap the disk: writes and resizes past the capacity fail with ENOSPC, after writing
//     what fits when partial writes are on (SetCapacity, SetPartialWrites);
//   - simulate a crash (Crash): every file falls back to what it held at its last Sync,
//     and every folder to the entries it had at its last SyncFolder, so files created,
//     renamed or deleted in a folder that was not synced since vanish, revert or return;
//   - count open handles and calls (OpenHandleCount, CallCount).
// Stat's modification time is a logical clock: every change of a file's content (a write,
// a resize, a truncating open, PutFile, a new file) gives it a later time than any before.
//
// Paths are '/'-separated; relative paths are taken from the root, which always exists.
// List returns entries in descending byte order of their names, so code that needs an
// order must sort. Failures set errno (and *error of Open) as the POSIX calls would.
// All members may be called from any thread; each call is atomic.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/mutex.h"

namespace orvi::test {

// The kinds of call that can be counted and failed. kAny stands for every kind.
enum class FsCall {
  kOpen,
  kRead,
  kWrite,
  kSync,
  kResize,
  kClose,
  kSetMode,
  kRename,
  kDelete,  // Delete and DeleteFolder
  kMakeFolder,  // MakeFolder and MakePrivateFolder
  kList,
  kSyncFolder,
  kAny,
};

class FaultFileSystem final : public FileSystem {
 public:
  FaultFileSystem();
  ~FaultFileSystem() override;
  FaultFileSystem(const FaultFileSystem&) = delete;
  FaultFileSystem& operator=(const FaultFileSystem&) = delete;

  // --- Faults. Calls are numbered from 1, counting from the moment the fault is set.
  // The nth call of kind fails once with error.
  void FailCall(FsCall kind, int nth, FsError error = EIO);
  // Every call of kind fails with error, from the nth on.
  void FailCallsFrom(FsCall kind, int nth, FsError error = EIO);
  // Removes every pending fault.
  void ClearFaults();
  // Removes every fault and the capacity limit, and turns partial writes off.
  void Heal();
  // Calls of kind made since construction (kAny: of every kind). Stat and Size are not counted.
  int64_t CallCount(FsCall kind) const;

  // --- Disk size. capacity < 0 means unlimited (the default).
  void SetCapacity(int64_t capacity);
  // When on, a write that does not fit first stores the bytes that do, then fails.
  void SetPartialWrites(bool on);
  // Bytes held by files that are reachable or open.
  int64_t UsedBytes() const;

  // --- Crash and durability.
  // Drops everything not synced (see above) and closes every open handle: later calls
  // on old handles fail with EIO.
  void Crash();
  // Makes the present state durable, as if every file and folder were synced.
  void SyncEverything();

  // --- Handles.
  int OpenHandleCount() const;

  // --- Set-up and inspection, bypassing faults, counting and capacity.
  // Writes a file, making its missing parent folders; durable at once.
  void PutFile(const std::string& path, std::string_view bytes);
  // Makes a folder and its parents; durable at once.
  void PutFolder(const std::string& path);
  // The present content of a file; nullopt when path is not a file.
  std::optional<std::string> GetFile(const std::string& path) const;
  // True when path names a file or folder.
  bool Exists(const std::string& path) const;
  // Every path below the root, folders ending in '/', in ascending order.
  std::vector<std::string> ListTree() const;

  // --- FileSystem.
  // Holds no links, so links changes nothing.
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode, FsError* error = nullptr,
                             OpenLinks links = OpenLinks::kFollow) override;
  FsStatus Rename(const std::string& from, const std::string& to, bool replace) override;
  FsStatus Delete(const std::string& path) override;
  FsStatus DeleteFolder(const std::string& path) override;
  FsStatus MakeFolder(const std::string& path) override;
  FsStatus MakePrivateFolder(const std::string& path) override;
  FsStatus List(const std::string& folder, std::vector<DirEntry>* entries) override;
  FileStatus Stat(const std::string& path) override;
  FsStatus SyncFolder(const std::string& folder) override;

 private:
  class FaultFile;
  friend class FaultFile;

  struct Node {
    bool isFolder = false;
    uint32_t mode = 0644;
    int64_t modifiedNs = 0;  // the logical clock at the last change of data
    std::string data;    // a file's present content
    std::string synced;  // a file's content at its last Sync
    std::map<std::string, std::shared_ptr<Node>> entries;  // a folder's present entries
    std::map<std::string, std::shared_ptr<Node>> durable;  // a folder's entries at its last SyncFolder
  };
  using NodePtr = std::shared_ptr<Node>;

  struct Fault {
    FsCall kind;
    int64_t at;  // the CallCount(kind) at which it fires
    bool persistent;
    FsError error;
  };

  // Counts a call of kind and returns the error of a fault that fires, or 0.
  FsError Enter(FsCall kind) REQUIRES(m_mutex);
  FsStatus Remove(const std::string& path, bool folder);
  FsStatus Make(const std::string& path, bool isPrivate);
  // The node at path, or null.
  NodePtr Find(const std::string& path) const REQUIRES(m_mutex);
  // The folder at path, or null with errno set.
  NodePtr FindFolder(const std::string& path) const REQUIRES(m_mutex);
  // The folder that would hold path and the last name of path; null folder when it is missing.
  NodePtr FindParent(const std::string& path, std::string* name) const REQUIRES(m_mutex);
  NodePtr MakeFoldersLocked(const std::string& path) REQUIRES(m_mutex);
  int64_t UsedBytesLocked() const REQUIRES(m_mutex);
  // Marks node's content as changed now.
  void TouchLocked(Node& node) REQUIRES(m_mutex) { node.modifiedNs = ++m_clock; }
  // Capacity left for growth; INT64_MAX when unlimited.
  int64_t FreeBytesLocked() const REQUIRES(m_mutex);

  mutable CMutex m_mutex;
  NodePtr m_root GUARDED_BY(m_mutex);
  std::vector<Fault> m_faults GUARDED_BY(m_mutex);
  int64_t m_counts[static_cast<int>(FsCall::kAny) + 1] GUARDED_BY(m_mutex) = {};
  int64_t m_capacity GUARDED_BY(m_mutex) = -1;
  int64_t m_clock GUARDED_BY(m_mutex) = 0;
  bool m_partialWrites GUARDED_BY(m_mutex) = false;
  std::set<FaultFile*> m_handles GUARDED_BY(m_mutex);
};

}  // namespace orvi::test
