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
//   - count open handles and calls (OpenHandleCount, CallCount);
//   - record every change and then leave what a process killed before any one of them
//     leaves (StartRecording, KillAt), with or without half of the change it was making.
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
#include <utility>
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
  kDelete,      // Delete and DeleteFolder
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
  // Lists of folder (however its separators are spelt) asked for since construction, failed ones too.
  int64_t ListCount(const std::string& folder) const;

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

  // --- Kill points. A test records the changes a workload makes, then puts the file system
  // in the state that a process killed at any one of them leaves, as often as it likes.
  // Keeps the present state as the start of a new recording (an earlier one is dropped) and
  // logs every change from now on: one entry per call that changes a file or folder (a write,
  // resize, sync, mode set, a file created or emptied by Open, a rename, delete, folder made
  // or synced). PutFile and PutFolder are not recorded: set up before recording.
  void StartRecording();
  // The number of changes recorded.
  int64_t RecordedChanges() const;
  // The call that made recorded change k (0-based): kWrite, kResize, kSync, kSetMode, kOpen
  // (a file created), kRename, kDelete, kMakeFolder or kSyncFolder; an emptying Open is
  // logged as kResize. kAny for k outside the recording.
  FsCall RecordedCall(int64_t k) const;
  // What a kill before change k leaves: every open handle is closed (later calls on it fail
  // with EIO), recording stops, and every file and folder holds the start of the recording
  // with exactly changes 0 .. k - 1 applied, durable state included (a later Crash drops
  // what those changes left unsynced). With torn, when change k is a write, its first half
  // (rounded down) lands too. The recording is kept: KillAt may be called again, with any k.
  void KillAt(int64_t k, bool torn = false);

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
    uint64_t serial = 0;  // names the node in recorded changes
    bool isFolder = false;
    uint32_t mode = 0644;
    int64_t modifiedNs = 0;                                // the logical clock at the last change of data
    std::string data;                                      // a file's present content
    std::string synced;                                    // a file's content at its last Sync
    std::map<std::string, std::shared_ptr<Node>> entries;  // a folder's present entries
    std::map<std::string, std::shared_ptr<Node>> durable;  // a folder's entries at its last SyncFolder
  };
  using NodePtr = std::shared_ptr<Node>;

  // One recorded change. node is the file, or the folder whose entry changes.
  struct Change {
    Change(FsCall kind, uint64_t node, int64_t value = 0, std::string bytes = {}, std::string name = {},
           uint64_t target = 0, std::string targetName = {})
        : kind(kind),
          node(node),
          value(value),
          bytes(std::move(bytes)),
          name(std::move(name)),
          target(target),
          targetName(std::move(targetName)) {}
    FsCall kind;
    uint64_t node;
    int64_t value;           // the offset of a write, the length of a resize, a mode
    std::string bytes;       // a write's bytes
    std::string name;        // the entry in node; a rename's source
    uint64_t target;         // the node made (kOpen, kMakeFolder); the folder a rename moves to
    std::string targetName;  // a rename's new name
  };
  // A tree with every node it holds (through present or durable entries) by serial.
  struct Tree {
    NodePtr root;
    std::map<uint64_t, NodePtr> nodes;
  };

  struct Fault {
    FsCall kind;
    int64_t at;  // the CallCount(kind) at which it fires
    bool persistent;
    FsError error;
  };

  // A new node with the next serial.
  NodePtr NewNodeLocked(bool isFolder) REQUIRES(m_mutex);
  // Logs the change while recording.
  void RecordLocked(Change change) REQUIRES(m_mutex);
  // A deep copy of the tree below root, nodes reached twice copied once.
  static Tree CopyTree(const NodePtr& root);
  // Applies a change to a tree, of a write only its first limit bytes.
  void ApplyLocked(Tree* tree, const Change& change, size_t limit) REQUIRES(m_mutex);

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
  std::map<std::vector<std::string>, int64_t> m_listCounts GUARDED_BY(m_mutex);  // by the folder's names
  int64_t m_capacity GUARDED_BY(m_mutex) = -1;
  int64_t m_clock GUARDED_BY(m_mutex) = 0;
  bool m_partialWrites GUARDED_BY(m_mutex) = false;
  std::set<FaultFile*> m_handles GUARDED_BY(m_mutex);
  uint64_t m_lastSerial GUARDED_BY(m_mutex) = 0;
  bool m_recording GUARDED_BY(m_mutex) = false;
  Tree m_recordingStart GUARDED_BY(m_mutex);
  std::vector<Change> m_changes GUARDED_BY(m_mutex);
  Tree m_replayed GUARDED_BY(m_mutex);  // the start with the first m_replayedCount changes applied
  int64_t m_replayedCount GUARDED_BY(m_mutex) = -1;
};

}  // namespace orvi::test
