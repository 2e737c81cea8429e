/*
 * Keeps a tree of files and folders in memory, where a node has a live state (data, entries) and
 * the state that would survive a crash (synced, durable). Operations take the one mutex; those
 * that can be made to fail then pass Enter, which counts the call and picks a fault, before they
 * check and change the live state. Crash goes back to the surviving state. Between StartRecording
 * and KillAt, successful changes are also logged by node serial, so that the tree can be rebuilt
 * as it was after any number of them.
 */
#include "tests/support/fault_file_system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>

namespace orvi::test {

namespace {

// The path's names without empty and "." parts; ".." climbs, never above the root.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound includes size() so that a last name without a slash after it is taken too.
  // "/a/./b/../c" gives a, c; "" and "/" give no names, which stands for the root.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  return parts;
}

int Index(FsCall kind) { return static_cast<int>(kind); }

}  // namespace

// An open handle. It shares ownership of its node, so a file that is deleted or replaced stays
// readable and writable through it. Open enters the handle in m_handles, and Close, Crash, KillAt
// or the end of the file system takes it out.
class FaultFileSystem::FaultFile final : public File {
 public:
  FaultFile(FaultFileSystem* fs, NodePtr node, bool writable, std::string path)
      : m_fs(fs), m_node(std::move(node)), m_writable(writable), m_path(std::move(path)) {}

  // A handle still open counts as one kClose call here; a closed one stops in Usable() and is not
  // counted.
  ~FaultFile() override { Close(); }

  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
    CMutexLock lock(Mutex());
    // Checked before Enter, so a call on a dead handle is not counted and uses up no fault.
    if (!Usable()) return -1;
    if (const FsError e = m_fs->Enter(FsCall::kRead)) return Fail(e);
    if (offset < 0) return Fail(EINVAL);
    const std::string& data = m_node->data;
    // A read at or past the end gives 0, and one across the end gives what is left: 10 bytes asked
    // at offset 8 of a 12-byte file return 4.
    if (static_cast<uint64_t>(offset) >= data.size()) return 0;
    const size_t count = std::min(n, data.size() - static_cast<size_t>(offset));
    if (count) std::memcpy(buffer, data.data() + offset, count);
    return static_cast<int64_t>(count);
  }

  int64_t WriteAt(int64_t offset, const void* bytes, size_t n) override {
    CMutexLock lock(Mutex());
    if (!Usable()) return -1;
    if (const FsError e = m_fs->Enter(FsCall::kWrite)) return Fail(e);
    if (!m_writable) return Fail(EBADF);
    // Comparing n with the room left below INT64_MAX keeps offset + n from overflowing.
    if (offset < 0 || n > static_cast<size_t>(INT64_MAX - offset)) return Fail(EINVAL);
    std::string& data = m_node->data;
    const int64_t size = static_cast<int64_t>(data.size());
    const int64_t end = offset + static_cast<int64_t>(n);
    int64_t newEnd = end;
    // Growth alone needs space, so overwriting works on a full disk. With size 10, offset 8, n 6
    // and 1 byte free, the growth is 4: partial writes set newEnd to 11, store 3 bytes and still
    // report ENOSPC; without them the file is untouched.
    if (end > size && end - size > m_fs->FreeBytesLocked()) {
      if (!m_fs->m_partialWrites) return Fail(ENOSPC);
      newEnd = size + m_fs->FreeBytesLocked();  // what still fits
    }
    if (newEnd > size) data.resize(static_cast<size_t>(newEnd), '\0');
    if (newEnd > offset) {
      std::memcpy(data.data() + offset, bytes, static_cast<size_t>(newEnd - offset));
      m_fs->RecordLocked({FsCall::kWrite, m_node->serial, offset,
                          std::string(static_cast<const char*>(bytes), static_cast<size_t>(newEnd - offset))});
    } else if (newEnd > size) {
      // Reached when the file grew but no byte of the caller's was stored. With size 10, offset 20
      // and 5 bytes free, newEnd is 15 and the file gains 5 zeros, which the log holds as a
      // resize.
      m_fs->RecordLocked({FsCall::kResize, m_node->serial, newEnd});
    }
    m_fs->TouchLocked(*m_node);
    if (newEnd < end) return Fail(ENOSPC);
    return static_cast<int64_t>(n);
  }

  // Does not pass Enter: asking for the size is not counted and cannot be made to fail.
  int64_t Size() override {
    CMutexLock lock(Mutex());
    if (!Usable()) return -1;
    return static_cast<int64_t>(m_node->data.size());
  }

  bool IsAt(const std::string& path) override {
    CMutexLock lock(Mutex());
    // Compares nodes, not names, so it turns false once the file is renamed away or another file
    // takes its place.
    return Usable() && m_fs->Find(path) == m_node;
  }

  FsStatus Resize(int64_t length) override {
    CMutexLock lock(Mutex());
    if (!Usable()) return Failure(FsOperation::kResize, errno);
    if (const FsError e = m_fs->Enter(FsCall::kResize)) return Failure(FsOperation::kResize, e);
    if (!m_writable) return Failure(FsOperation::kResize, EBADF);
    if (length < 0) return Failure(FsOperation::kResize, EINVAL);
    const int64_t size = static_cast<int64_t>(m_node->data.size());
    // Growth that does not fit is refused whole, even with partial writes on.
    if (length > size && length - size > m_fs->FreeBytesLocked()) return Failure(FsOperation::kResize, ENOSPC);
    m_node->data.resize(static_cast<size_t>(length), '\0');
    m_fs->RecordLocked({FsCall::kResize, m_node->serial, length});
    m_fs->TouchLocked(*m_node);
    return {};
  }

  FsStatus Sync() override {
    CMutexLock lock(Mutex());
    if (!Usable()) return Failure(FsOperation::kSync, errno);
    if (const FsError e = m_fs->Enter(FsCall::kSync)) return Failure(FsOperation::kSync, e);
    // Makes the contents survive Crash(), but not the file's name: that takes SyncFolder on the
    // folder that holds it.
    m_node->synced = m_node->data;
    m_fs->RecordLocked({FsCall::kSync, m_node->serial});
    return {};
  }

  FsStatus SetMode(uint32_t mode) override {
    CMutexLock lock(Mutex());
    if (!Usable()) return Failure(FsOperation::kSetMode, errno);
    if (const FsError e = m_fs->Enter(FsCall::kSetMode)) return Failure(FsOperation::kSetMode, e);
    // Keeps the permission, setuid, setgid and sticky bits. The mode has no separate synced value,
    // so Crash() leaves it as set.
    m_node->mode = mode & 07777;
    m_fs->RecordLocked({FsCall::kSetMode, m_node->serial, m_node->mode});
    return {};
  }

  FsStatus Close() override {
    CMutexLock lock(Mutex());
    if (!Usable()) return Failure(FsOperation::kClose, errno);
    m_closed = true;
    // From here on the file's bytes count as used only while a name or another handle still leads
    // to it.
    m_fs->m_handles.erase(this);
    // Like close(2), the handle is gone even when the call reports an error.
    if (const FsError e = m_fs->Enter(FsCall::kClose)) return Failure(FsOperation::kClose, e);
    return {};
  }

  // Called with the file system's lock held.
  void Detach(bool fileSystemGone) {
    m_closed = true;
    if (fileSystemGone) m_fs = nullptr;
  }

  Node* node() const { return m_node.get(); }

 private:
  // Named to the lock analysis as the file system's lock: the orphan lock is only taken once
  // the file system is gone, and then Usable() fails before anything it guards is touched.
  CMutex& Mutex() RETURN_CAPABILITY(m_fs->m_mutex) { return m_fs ? m_fs->m_mutex : m_orphanMutex; }
  // Sets errno when it fails, and callers that return an FsStatus read it from there. EIO means a
  // crash, a kill or a file system that is gone; EBADF means a plain close.
  bool Usable() {
    if (m_fs && !m_closed) return true;
    errno = (!m_fs || m_crashed) ? EIO : EBADF;
    return false;
  }
  static int64_t Fail(FsError e) {
    errno = e;
    return -1;
  }
  FsStatus Failure(FsOperation operation, FsError e) {
    errno = e;
    return FsStatus(operation, e, m_path);
  }

  // Null once the file system is destroyed; the handle does not keep it alive.
  FaultFileSystem* m_fs;
  NodePtr m_node;
  bool m_writable;
  bool m_closed = false;
  // Set by Crash() and KillAt() next to m_closed, to turn EBADF into EIO.
  bool m_crashed = false;
  std::string m_path;  // as opened, for the failures it reports
  CMutex m_orphanMutex;

  friend class FaultFileSystem;
};

// The root is made in the body, after every member (m_lastSerial among them) is initialised.
FaultFileSystem::FaultFileSystem() {
  CMutexLock lock(m_mutex);
  m_root = NewNodeLocked(true);
}

// Serials only grow, since the change log and CopyTree identify nodes by them; a serial used twice
// would merge two files in a copy.
FaultFileSystem::NodePtr FaultFileSystem::NewNodeLocked(bool isFolder) {
  auto node = std::make_shared<Node>();
  node->serial = ++m_lastSerial;
  node->isFolder = isFolder;
  if (isFolder) node->mode = 0755;
  return node;
}

FaultFileSystem::~FaultFileSystem() {
  CMutexLock lock(m_mutex);
  // Handles may outlive the file system. Cut off here, they fail with EIO instead of following a
  // dangling pointer.
  for (FaultFile* file : m_handles) file->Detach(true);
  m_handles.clear();
}

void FaultFileSystem::FailCall(FsCall kind, int nth, FsError error) {
  CMutexLock lock(m_mutex);
  // The fault is stored as an absolute count: after 3 writes, nth 2 fails the write that brings
  // the count to 5. An nth below 1 is taken as 1, the next call.
  m_faults.push_back({kind, m_counts[Index(kind)] + std::max(nth, 1), false, error});
}

void FaultFileSystem::FailCallsFrom(FsCall kind, int nth, FsError error) {
  CMutexLock lock(m_mutex);
  // As in FailCall, but the fault stays after it fires and hits the later calls too, until
  // ClearFaults() or Heal().
  m_faults.push_back({kind, m_counts[Index(kind)] + std::max(nth, 1), true, error});
}

void FaultFileSystem::ClearFaults() {
  CMutexLock lock(m_mutex);
  m_faults.clear();
}

void FaultFileSystem::Heal() {
  CMutexLock lock(m_mutex);
  m_faults.clear();
  // A negative capacity means no limit. Files, call counts and the recording stay as they are.
  m_capacity = -1;
  m_partialWrites = false;
}

int64_t FaultFileSystem::CallCount(FsCall kind) const {
  CMutexLock lock(m_mutex);
  return m_counts[Index(kind)];
}

int64_t FaultFileSystem::ListCount(const std::string& folder) const {
  CMutexLock lock(m_mutex);
  // The key is the split path, so "/a" and "/a/" share one count.
  const auto found = m_listCounts.find(SplitPath(folder));
  return found == m_listCounts.end() ? 0 : found->second;
}

void FaultFileSystem::SetCapacity(int64_t capacity) {
  CMutexLock lock(m_mutex);
  m_capacity = capacity;
}

void FaultFileSystem::SetPartialWrites(bool on) {
  CMutexLock lock(m_mutex);
  m_partialWrites = on;
}

int64_t FaultFileSystem::UsedBytes() const {
  CMutexLock lock(m_mutex);
  return UsedBytesLocked();
}

// Names and contents fall back separately: a synced file whose folder was not synced since its
// creation is lost, and a renamed one returns under its old name if neither folder was synced.
void FaultFileSystem::Crash() {
  CMutexLock lock(m_mutex);
  for (FaultFile* file : m_handles) {
    file->Detach(false);
    file->m_crashed = true;
  }
  m_handles.clear();
  // A node reached twice (a rename between two folders synced at different times)
  // is copied, so that the two names do not share one file afterwards.
  std::set<Node*> seen;
  std::function<void(NodePtr&)> restore = [&](NodePtr& slot) REQUIRES(m_mutex) {
    // Moving a file from a to b and syncing only b leaves it in the durable entries of both. The
    // second name reached gets a copy with a serial of its own; in a copied folder the children
    // have been seen as well, so they are copied in turn.
    if (!seen.insert(slot.get()).second) {
      slot = std::make_shared<Node>(*slot);
      slot->serial = ++m_lastSerial;
      seen.insert(slot.get());
    }
    Node& node = *slot;
    if (!node.isFolder) {
      node.data = node.synced;
      return;
    }
    node.entries = node.durable;
    for (auto& [name, child] : node.entries) restore(child);
    // restore may have put copies into entries, so durable takes them over; otherwise the two
    // would name different nodes.
    node.durable = node.entries;
  };
  restore(m_root);
}

// Works on the tree directly: no call is counted, no fault applies and nothing is recorded.
void FaultFileSystem::SyncEverything() {
  CMutexLock lock(m_mutex);
  std::function<void(Node&)> sync = [&](Node& node) {
    if (!node.isFolder) {
      node.synced = node.data;
      return;
    }
    node.durable = node.entries;
    for (auto& [name, child] : node.entries) sync(*child);
  };
  sync(*m_root);
}

void FaultFileSystem::StartRecording() {
  CMutexLock lock(m_mutex);
  // A deep copy, so that later changes to the live tree do not reach the starting point of the
  // replay.
  m_recordingStart = CopyTree(m_root);
  m_changes.clear();
  m_replayed = Tree();
  // Tells KillAt that no replay has begun for this recording.
  m_replayedCount = -1;
  m_recording = true;
}

int64_t FaultFileSystem::RecordedChanges() const {
  CMutexLock lock(m_mutex);
  return static_cast<int64_t>(m_changes.size());
}

FsCall FaultFileSystem::RecordedCall(int64_t k) const {
  CMutexLock lock(m_mutex);
  // An index outside the log gives kAny, which no recorded change has as its kind.
  return k >= 0 && k < static_cast<int64_t>(m_changes.size()) ? m_changes[static_cast<size_t>(k)].kind : FsCall::kAny;
}

// Puts the tree in the state after the first k recorded changes, synced or not, as when the
// process dies but the machine does not. With torn, half of the next change is added if it is a
// write: k 2 applies changes 0 and 1, then 4 bytes of a 9-byte change 2. StartRecording must have
// run before. The log is kept, so other points can be visited afterwards.
void FaultFileSystem::KillAt(int64_t k, bool torn) {
  CMutexLock lock(m_mutex);
  for (FaultFile* file : m_handles) {
    file->Detach(false);
    file->m_crashed = true;
  }
  m_handles.clear();
  m_recording = false;
  const int64_t count = static_cast<int64_t>(m_changes.size());
  k = std::clamp<int64_t>(k, 0, count);
  // Kill points are usually visited in order: the replay goes on from the last one.
  if (m_replayedCount < 0 || m_replayedCount > k) {
    m_replayed = CopyTree(m_recordingStart.root);
    m_replayedCount = 0;
  }
  for (; m_replayedCount < k; ++m_replayedCount) {
    ApplyLocked(&m_replayed, m_changes[static_cast<size_t>(m_replayedCount)], SIZE_MAX);
  }
  // The torn write and later use of the tree must not touch m_replayed, from which the next call
  // goes on.
  Tree killed = CopyTree(m_replayed.root);
  if (torn && k < count && m_changes[static_cast<size_t>(k)].kind == FsCall::kWrite) {
    ApplyLocked(&killed, m_changes[static_cast<size_t>(k)], m_changes[static_cast<size_t>(k)].bytes.size() / 2);
  }
  m_root = killed.root;
}

// Called once a change has been made, under the same lock, so the log has the order of the changes
// and holds no failed call, except for the part of a write that did fit.
void FaultFileSystem::RecordLocked(Change change) {
  if (m_recording) m_changes.push_back(std::move(change));
}

// Copies nodes by serial, so a node found under two names, or in both entries and durable, becomes
// one shared node in the copy as well.
FaultFileSystem::Tree FaultFileSystem::CopyTree(const NodePtr& root) {
  Tree tree;
  std::function<NodePtr(const NodePtr&)> copy = [&](const NodePtr& node) {
    NodePtr& slot = tree.nodes[node->serial];
    if (slot) return slot;
    // The new node still points to the old children; the two loops below replace them. It is in
    // the map before they run, so meeting it again returns this copy.
    slot = std::make_shared<Node>(*node);
    NodePtr made = slot;  // the map may not be touched while children are copied into it
    for (auto& [name, child] : made->entries) child = copy(child);
    for (auto& [name, child] : made->durable) child = copy(child);
    return made;
  };
  tree.root = copy(root);
  return tree;
}

// Repeats one logged change on a copied tree. change.node is the file for changes of content or
// mode, and the folder for changes of names; change.value is the offset of a write, the new length
// of a resize or the new mode. limit cuts a write short, and SIZE_MAX applies it whole.
void FaultFileSystem::ApplyLocked(Tree* tree, const Change& change, size_t limit) {
  auto found = tree->nodes.find(change.node);
  // A change to a node the tree does not hold (a file deleted while open) shows nowhere.
  if (found == tree->nodes.end()) return;
  Node& node = *found->second;
  auto link = [&](bool isFolder) {
    NodePtr made = std::make_shared<Node>();
    // Takes the recorded serial instead of a new one, so that later changes to this node in the
    // log find it.
    made->serial = change.target;
    made->isFolder = isFolder;
    made->mode = isFolder ? 0755 : 0644;
    node.entries[change.name] = made;
    tree->nodes[change.target] = made;
  };
  switch (change.kind) {
    case FsCall::kWrite: {
      const size_t n = std::min(limit, change.bytes.size());
      const size_t end = static_cast<size_t>(change.value) + n;
      if (n == 0) break;
      if (end > node.data.size()) node.data.resize(end, '\0');
      std::memcpy(node.data.data() + change.value, change.bytes.data(), n);
      TouchLocked(node);
      break;
    }
    case FsCall::kResize:
      node.data.resize(static_cast<size_t>(change.value), '\0');
      TouchLocked(node);
      break;
    case FsCall::kSync: node.synced = node.data; break;
    case FsCall::kSetMode: node.mode = static_cast<uint32_t>(change.value); break;
    // Logged only for an Open that made the file; truncating an existing one is logged as a resize
    // to 0.
    case FsCall::kOpen: link(false); break;
    case FsCall::kMakeFolder: link(true); break;
    case FsCall::kRename: {
      auto to = tree->nodes.find(change.target);
      auto moved = node.entries.find(change.name);
      if (to == tree->nodes.end() || moved == node.entries.end()) break;
      // Held here because the erase ends the entry that moved points to. A file replaced at the
      // target stays in tree->nodes, so later writes through its open handle still apply without
      // showing.
      NodePtr child = moved->second;
      node.entries.erase(moved);
      to->second->entries[change.targetName] = child;
      break;
    }
    case FsCall::kDelete: node.entries.erase(change.name); break;
    case FsCall::kSyncFolder: node.durable = node.entries; break;
    default: break;
  }
}

int FaultFileSystem::OpenHandleCount() const {
  CMutexLock lock(m_mutex);
  return static_cast<int>(m_handles.size());
}

// Sets up a file as if it had long been there: contents and name are durable at once, capacity is
// not checked, and nothing is counted or recorded. The root, or a path that runs through a file,
// is silently ignored.
void FaultFileSystem::PutFile(const std::string& path, std::string_view bytes) {
  CMutexLock lock(m_mutex);
  std::vector<std::string> parts = SplitPath(path);
  if (parts.empty()) return;
  const std::string name = parts.back();
  parts.pop_back();
  std::string parentPath;
  for (const std::string& p : parts) parentPath += "/" + p;
  NodePtr parent = MakeFoldersLocked(parentPath);
  if (!parent) return;
  NodePtr& slot = parent->entries[name];
  // An existing file keeps its node, so handles open on it see the new bytes; a folder of that
  // name is replaced.
  if (!slot || slot->isFolder) slot = NewNodeLocked(false);
  slot->data.assign(bytes.data(), bytes.size());
  slot->synced = slot->data;
  TouchLocked(*slot);
  parent->durable[name] = slot;
}

void FaultFileSystem::PutFolder(const std::string& path) {
  CMutexLock lock(m_mutex);
  MakeFoldersLocked(path);
}

std::optional<std::string> FaultFileSystem::GetFile(const std::string& path) const {
  CMutexLock lock(m_mutex);
  NodePtr node = Find(path);
  // A folder gives nullopt, just like a missing path.
  if (!node || node->isFolder) return std::nullopt;
  return node->data;
}

bool FaultFileSystem::Exists(const std::string& path) const {
  CMutexLock lock(m_mutex);
  return Find(path) != nullptr;
}

std::vector<std::string> FaultFileSystem::ListTree() const {
  CMutexLock lock(m_mutex);
  std::vector<std::string> out;
  std::function<void(const Node&, const std::string&)> walk = [&](const Node& node, const std::string& prefix) {
    for (const auto& [name, child] : node.entries) {
      const std::string path = prefix + "/" + name;
      out.push_back(child->isFolder ? path + "/" : path);
      if (child->isFolder) walk(*child, path);
    }
  };
  walk(*m_root, "");
  // The walk lists a folder's contents before its next sibling, which is not string order: it
  // gives "/a/x" before "/a.txt", while sorting puts "/a.txt" first.
  std::sort(out.begin(), out.end());
  return out;
}

std::unique_ptr<File> FaultFileSystem::Open(const std::string& path, OpenMode mode, FsError* error, OpenLinks) {
  CMutexLock lock(m_mutex);
  auto fail = [&](FsError e) -> std::unique_ptr<File> {
    errno = e;
    if (error) *error = e;
    return nullptr;
  };
  // Comes before any look at the path, so an Open that fails for another reason counts too.
  if (const FsError e = Enter(FsCall::kOpen)) return fail(e);
  std::string name;
  NodePtr parent = FindParent(path, &name);
  if (!parent) return fail(errno);
  auto it = parent->entries.find(name);
  NodePtr node = it == parent->entries.end() ? nullptr : it->second;
  if (node && node->isFolder) return fail(EISDIR);
  switch (mode) {
    case OpenMode::kRead:
    case OpenMode::kReadWrite:
      if (!node) return fail(ENOENT);
      break;
    case OpenMode::kCreateExclusive:
      if (node) return fail(EEXIST);
      // No file is there at this point, so the shared code below creates it.
      [[fallthrough]];
    case OpenMode::kCreate:
    case OpenMode::kTruncate:
      if (!node) {
        node = NewNodeLocked(false);
        parent->entries[name] = node;
        RecordLocked({FsCall::kOpen, parent->serial, 0, {}, name, node->serial});
        TouchLocked(*node);
      } else if (mode == OpenMode::kTruncate) {
        // synced keeps the old bytes, so a crash before the next Sync brings them back.
        node->data.clear();
        RecordLocked({FsCall::kResize, node->serial, 0});
        TouchLocked(*node);
      }
      break;
  }
  if (error) *error = 0;
  // A handle opened with kRead refuses writes and resizes with EBADF; the other modes allow them.
  auto file = std::make_unique<FaultFile>(this, node, mode != OpenMode::kRead, path);
  m_handles.insert(file.get());
  return file;
}

// Changes live entries only. Until SyncFolder runs on both folders a crash can undo half of a
// move: with only the target folder synced both names exist, with only the source folder synced
// neither does.
FsStatus FaultFileSystem::Rename(const std::string& from, const std::string& to, bool replace) {
  CMutexLock lock(m_mutex);
  auto fail = [&](FsError e) {
    errno = e;
    return FsStatus(FsOperation::kRename, e, from, to);
  };
  if (const FsError e = Enter(FsCall::kRename)) return fail(e);
  std::string fromName, toName;
  NodePtr fromParent = FindParent(from, &fromName);
  if (!fromParent) return fail(errno);
  auto source = fromParent->entries.find(fromName);
  if (source == fromParent->entries.end()) return fail(ENOENT);
  NodePtr toParent = FindParent(to, &toName);
  if (!toParent) return fail(errno);
  const std::vector<std::string> fromParts = SplitPath(from), toParts = SplitPath(to);
  // Renaming a path to itself succeeds without a change, but only if it exists, as the source was
  // looked up first.
  if (fromParts == toParts) return {};
  NodePtr node = source->second;
  // The source's names being the start of the target's, as with /a to /a/b/c, would cut the folder
  // off from the root in a loop of its own.
  if (node->isFolder && toParts.size() > fromParts.size() &&
      std::equal(fromParts.begin(), fromParts.end(), toParts.begin())) {
    return fail(EINVAL);  // into its own subtree
  }
  auto target = toParent->entries.find(toName);
  if (target != toParent->entries.end()) {
    if (!replace) return fail(EEXIST);
    const Node& old = *target->second;
    // What may be replaced follows rename(2): a file by a file, and an empty folder by a folder.
    if (old.isFolder && !node->isFolder) return fail(EISDIR);
    if (!old.isFolder && node->isFolder) return fail(ENOTDIR);
    if (old.isFolder && !old.entries.empty()) return fail(ENOTEMPTY);
  }
  fromParent->entries.erase(source);
  toParent->entries[toName] = node;
  RecordLocked({FsCall::kRename, fromParent->serial, 0, {}, fromName, toParent->serial, toName});
  return {};
}

FsStatus FaultFileSystem::Delete(const std::string& path) { return Remove(path, false); }

FsStatus FaultFileSystem::DeleteFolder(const std::string& path) { return Remove(path, true); }

// Files and folders both count as kDelete, so one fault can hit either. The folder's durable
// entries keep the name, and a crash before SyncFolder brings it back.
FsStatus FaultFileSystem::Remove(const std::string& path, bool folder) {
  CMutexLock lock(m_mutex);
  auto fail = [&](FsError e) {
    errno = e;
    return FsStatus(folder ? FsOperation::kDeleteFolder : FsOperation::kDelete, e, path);
  };
  if (const FsError e = Enter(FsCall::kDelete)) return fail(e);
  std::string name;
  NodePtr parent = FindParent(path, &name);
  if (!parent) return fail(errno);
  auto it = parent->entries.find(name);
  if (it == parent->entries.end()) return fail(ENOENT);
  if (it->second->isFolder != folder) return fail(folder ? ENOTDIR : EISDIR);
  if (folder && !it->second->entries.empty()) return fail(ENOTEMPTY);
  parent->entries.erase(it);
  RecordLocked({FsCall::kDelete, parent->serial, 0, {}, name});
  return {};
}

FsStatus FaultFileSystem::MakeFolder(const std::string& path) { return Make(path, false); }

FsStatus FaultFileSystem::MakePrivateFolder(const std::string& path) { return Make(path, true); }

FsStatus FaultFileSystem::Make(const std::string& path, bool isPrivate) {
  CMutexLock lock(m_mutex);
  auto fail = [&](FsError e) {
    errno = e;
    return FsStatus(isPrivate ? FsOperation::kMakePrivateFolder : FsOperation::kMakeFolder, e, path);
  };
  if (const FsError e = Enter(FsCall::kMakeFolder)) return fail(e);
  std::string name;
  NodePtr parent = FindParent(path, &name);
  // FindParent refuses the root with EBUSY. Making it is a success all the same, except as a
  // private folder, since its mode is not changed here.
  if (!parent) return !isPrivate && SplitPath(path).empty() ? FsStatus() : fail(errno);  // the root exists
  // A missing name gets an empty slot here, and it is filled below before any return; the failing
  // return needs a slot that is already taken.
  NodePtr& slot = parent->entries[name];
  if (slot && !slot->isFolder) return fail(isPrivate ? ENOTDIR : EEXIST);
  if (!slot) {
    slot = NewNodeLocked(true);
    RecordLocked({FsCall::kMakeFolder, parent->serial, 0, {}, name, slot->serial});
  }
  // Applies to a folder that was already there as well, so success means mode 0700 in both cases.
  if (isPrivate && slot->mode != 0700) {
    slot->mode = 0700;
    RecordLocked({FsCall::kSetMode, slot->serial, slot->mode});
  }
  return {};
}

FsStatus FaultFileSystem::List(const std::string& folder, std::vector<DirEntry>* entries) {
  CMutexLock lock(m_mutex);
  entries->clear();
  // Counted before Enter, so a List that is made to fail shows in ListCount too.
  ++m_listCounts[SplitPath(folder)];
  if (const FsError e = Enter(FsCall::kList)) return errno = e, FsStatus(FsOperation::kList, e, folder);
  NodePtr node = FindFolder(folder);
  if (!node) return FsStatus(FsOperation::kList, errno, folder);
  // Names come in reverse order, so a caller that needs them sorted has to sort them itself.
  for (auto it = node->entries.rbegin(); it != node->entries.rend(); ++it) {
    entries->push_back({it->first, it->second->isFolder, false});
  }
  return {};
}

// Does not pass Enter, so it is neither counted nor made to fail. A missing path gives a default
// FileStatus.
FileStatus FaultFileSystem::Stat(const std::string& path) {
  CMutexLock lock(m_mutex);
  NodePtr node = Find(path);
  if (!node) return {};
  FileStatus status;
  status.exists = true;
  status.isFolder = node->isFolder;
  status.size = node->isFolder ? 0 : static_cast<int64_t>(node->data.size());
  status.mode = node->mode;
  status.modifiedNs = node->modifiedNs;
  return status;
}

FsStatus FaultFileSystem::SyncFolder(const std::string& folder) {
  CMutexLock lock(m_mutex);
  if (const FsError e = Enter(FsCall::kSyncFolder)) return errno = e, FsStatus(FsOperation::kSyncFolder, e, folder);
  NodePtr node = FindFolder(folder);
  if (!node) return FsStatus(FsOperation::kSyncFolder, errno, folder);
  // Covers this folder's own names, not the contents of its files or the names in its subfolders.
  node->durable = node->entries;
  RecordLocked({FsCall::kSyncFolder, node->serial});
  return {};
}

// Returns the error the call must fail with, or 0 to go on. The counts rise first, so a fault's
// target count includes the call being made.
FsError FaultFileSystem::Enter(FsCall kind) {
  ++m_counts[Index(kind)];
  ++m_counts[Index(FsCall::kAny)];
  FsError result = 0;
  for (size_t i = 0; i < m_faults.size();) {
    const Fault& f = m_faults[i];
    if (f.kind == kind || f.kind == FsCall::kAny) {
      const int64_t count = m_counts[Index(f.kind)];
      if (f.persistent ? count >= f.at : count == f.at) {
        // The first matching fault in the list gives the error; other one-time faults due at the
        // same call are used up with it.
        if (!result) result = f.error;
        if (!f.persistent) {
          m_faults.erase(m_faults.begin() + static_cast<std::ptrdiff_t>(i));
          // The erase moved the next fault to position i, so i must not advance.
          continue;
        }
      }
    }
    ++i;
  }
  return result;
}

// Follows live entries, not durable ones. Unlike FindFolder and FindParent it leaves errno alone
// when it returns null.
FaultFileSystem::NodePtr FaultFileSystem::Find(const std::string& path) const {
  NodePtr node = m_root;
  for (const std::string& part : SplitPath(path)) {
    if (!node->isFolder) return nullptr;
    auto it = node->entries.find(part);
    if (it == node->entries.end()) return nullptr;
    node = it->second;
  }
  return node;
}

FaultFileSystem::NodePtr FaultFileSystem::FindFolder(const std::string& path) const {
  NodePtr node = Find(path);
  if (!node) errno = ENOENT;
  if (node && !node->isFolder) {
    errno = ENOTDIR;
    return nullptr;
  }
  return node;
}

// Finds the folder that holds the path's last name, which itself need not exist. On null, errno
// tells why, and callers pass it on.
FaultFileSystem::NodePtr FaultFileSystem::FindParent(const std::string& path, std::string* name) const {
  std::vector<std::string> parts = SplitPath(path);
  if (parts.empty()) {
    errno = EBUSY;  // the root itself
    return nullptr;
  }
  *name = parts.back();
  parts.pop_back();
  NodePtr node = m_root;
  for (const std::string& part : parts) {
    auto it = node->entries.find(part);
    if (it == node->entries.end()) {
      errno = ENOENT;
      return nullptr;
    }
    node = it->second;
    if (!node->isFolder) {
      errno = ENOTDIR;
      return nullptr;
    }
  }
  return node;
}

// Missing folders are made with durable names, so they survive a crash. A file in the way gives
// null, and the folders made before it stay.
FaultFileSystem::NodePtr FaultFileSystem::MakeFoldersLocked(const std::string& path) {
  NodePtr node = m_root;
  for (const std::string& part : SplitPath(path)) {
    NodePtr& slot = node->entries[part];
    if (!slot) slot = NewNodeLocked(true);
    if (!slot->isFolder) return nullptr;
    node->durable[part] = slot;
    node = slot;
  }
  return node;
}

int64_t FaultFileSystem::UsedBytesLocked() const {
  // A set, so a file with both a name and handles counts once. A 100-byte file deleted while open
  // twice still uses 100 bytes until the last handle closes.
  std::set<const Node*> files;
  std::function<void(const Node&)> walk = [&](const Node& node) {
    for (const auto& [name, child] : node.entries) {
      if (child->isFolder) {
        walk(*child);
      } else {
        files.insert(child.get());
      }
    }
  };
  walk(*m_root);
  for (const FaultFile* handle : m_handles) files.insert(handle->node());
  int64_t used = 0;
  for (const Node* file : files) used += static_cast<int64_t>(file->data.size());
  return used;
}

int64_t FaultFileSystem::FreeBytesLocked() const {
  if (m_capacity < 0) return INT64_MAX;
  // A capacity set below what is already used leaves 0 bytes free, not a negative number that
  // would shrink a partial write.
  return std::max<int64_t>(0, m_capacity - UsedBytesLocked());
}

}  // namespace orvi::test
