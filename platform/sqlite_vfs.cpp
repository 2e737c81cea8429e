// The file-layer VFS: SQLite's files opened, read, written, synced and deleted through
// GetFileSystem(), with SQLite's five lock levels kept in a table of this process.
#include "platform/sqlite_vfs.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/fs_status.h"
#include "platform/mutex.h"

namespace orvi {
namespace {

constexpr const char* kVfsName = "orvi-file-layer";
constexpr int kMaxPathname = 4096;
constexpr int kSectorSize = 4096;

// The lock state of one database path, shared by every connection of the process open on it.
// Owners are the open files holding the lock; shared counts the files holding at least SHARED.
struct PathLock {
  // Counts the open files of this path, locked or not; the entry lives until the last of them
  // closes.
  int users = 0;
  // A writer keeps its own share, so a lone writer sees 1 here, not 0.
  int shared = 0;
  // The three owners are only compared with a file's address, never followed.
  const void* reserved = nullptr;
  const void* pending = nullptr;
  const void* exclusive = nullptr;
};

CMutex g_lockMutex;
std::map<std::string, PathLock> g_locks GUARDED_BY(g_lockMutex);

struct VfsFile {
  // SQLite supplies the raw memory. Open constructs the struct in it and Close destroys it by
  // hand, because the pointer and string members need both.
  sqlite3_file base;  // first, so that SQLite's pointer is ours
  std::unique_ptr<File> file;
  std::string path;
  bool mainDb = false;  // takes part in the lock table
  bool deleteOnClose = false;
  bool syncFolder = false;  // a new journal: its folder is synced at its first sync
  int level = SQLITE_LOCK_NONE;
};

VfsFile* Of(sqlite3_file* file) { return reinterpret_cast<VfsFile*>(file); }

std::string FolderOf(const std::string& path) {
  // "/store/history.mdb" gives "/store", "/a" gives "/", and a name without a slash gives ".".
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Keeps a failure of the file layer for the caller's FsFailureScope and answers code.
int Failed(FsOperation operation, const std::string& path, int code) {
  // errno is read here, so the caller must come straight from the failed call, with nothing
  // between that could change it.
  FsFailureScope::Note(FsStatus(operation, errno, path));
  return code;
}

int Close(sqlite3_file* handle) {
  VfsFile* f = Of(handle);
  int rc = SQLITE_OK;
  if (f->mainDb) {
    CMutexLock lock(g_lockMutex);
    PathLock& state = g_locks[f->path];
    // A file closed while still locked gives back its share and its marks, or the path would stay
    // locked for the others.
    if (f->level >= SQLITE_LOCK_SHARED) --state.shared;
    if (state.reserved == f) state.reserved = nullptr;
    if (state.pending == f) state.pending = nullptr;
    if (state.exclusive == f) state.exclusive = nullptr;
    // Erasing ends the life of state, so this has to be the last use of it.
    if (--state.users == 0) g_locks.erase(f->path);
  }
  if (f->file && !f->file->Close()) rc = Failed(FsOperation::kClose, f->path, SQLITE_IOERR_CLOSE);
  if (f->deleteOnClose) (void)GetFileSystem().Delete(f->path);
  f->~VfsFile();
  return rc;
}

int Read(sqlite3_file* handle, void* buffer, int amount, sqlite3_int64 offset) {
  VfsFile* f = Of(handle);
  auto* out = static_cast<unsigned char*>(buffer);
  int done = 0;
  // ReadAt may deliver less than asked, so reading goes on until the amount is reached or 0 marks
  // the end. Asking for 100 bytes where 24 are left fills 24, zeroes 76 and answers SHORT_READ,
  // which SQLite expects for a new, empty database.
  while (done < amount) {
    int64_t n = f->file->ReadAt(offset + done, out + done, static_cast<size_t>(amount - done));
    if (n < 0) return Failed(FsOperation::kRead, f->path, SQLITE_IOERR_READ);
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  if (done == amount) return SQLITE_OK;
  std::memset(out + done, 0, static_cast<size_t>(amount - done));  // SQLite requires the rest zeroed
  return SQLITE_IOERR_SHORT_READ;
}

int Write(sqlite3_file* handle, const void* data, int amount, sqlite3_int64 offset) {
  VfsFile* f = Of(handle);
  if (f->file->WriteAt(offset, data, static_cast<size_t>(amount)) == amount) return SQLITE_OK;
  // A full disk gets its own code, so that callers can tell it from a broken one.
  return Failed(FsOperation::kWrite, f->path, errno == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE);
}

int Truncate(sqlite3_file* handle, sqlite3_int64 size) {
  VfsFile* f = Of(handle);
  FsStatus status = f->file->Resize(size);
  if (status) return SQLITE_OK;
  FsFailureScope::Note(status);
  return SQLITE_IOERR_TRUNCATE;
}

int Sync(sqlite3_file* handle, int) {
  VfsFile* f = Of(handle);
  FsStatus status = f->file->Sync();
  if (!status) {
    FsFailureScope::Note(status);
    return SQLITE_IOERR_FSYNC;
  }
  // File first, then folder: a crash could otherwise lose the new journal's name, and with it the
  // means to roll back. The flag is cleared only after success, so a failed folder sync is tried
  // again at the next Sync.
  if (f->syncFolder) {
    status = GetFileSystem().SyncFolder(FolderOf(f->path));
    if (!status) {
      FsFailureScope::Note(status);
      return SQLITE_IOERR_DIR_FSYNC;
    }
    f->syncFolder = false;
  }
  return SQLITE_OK;
}

int FileSize(sqlite3_file* handle, sqlite3_int64* size) {
  VfsFile* f = Of(handle);
  int64_t n = f->file->Size();
  if (n < 0) return Failed(FsOperation::kRead, f->path, SQLITE_IOERR_FSTAT);
  *size = n;
  return SQLITE_OK;
}

// SQLite asks for SHARED, RESERVED or EXCLUSIVE, never PENDING; a file asking for
// EXCLUSIVE while others read keeps PENDING, so that no new reader comes in.
int Lock(sqlite3_file* handle, int level) {
  VfsFile* f = Of(handle);
  // A level already held needs no work. Files other than the main database just record the level,
  // as the table does not track them.
  if (f->level >= level || !f->mainDb) {
    if (f->level < level) f->level = level;
    return SQLITE_OK;
  }
  CMutexLock lock(g_lockMutex);
  PathLock& state = g_locks[f->path];
  if (level == SQLITE_LOCK_SHARED) {
    // Only new readers are stopped here; those already counted in shared keep reading.
    if (state.pending || state.exclusive) return SQLITE_BUSY;
    ++state.shared;
  } else if (level == SQLITE_LOCK_RESERVED) {
    if (state.reserved || state.pending || state.exclusive) return SQLITE_BUSY;
    state.reserved = f;
  } else {
    if (state.pending && state.pending != f) return SQLITE_BUSY;
    state.pending = f;
    // The level is recorded even when the next line answers BUSY, so that a retry comes back here
    // and Unlock knows there is a mark to clear.
    f->level = SQLITE_LOCK_PENDING;
    // The caller is one of those counted. With a second reader shared is 2 and the answer is BUSY;
    // once that reader unlocks, shared is 1 and the retry gets EXCLUSIVE. A RESERVED lock
    // elsewhere is caught as well, since its owner also holds a share.
    if (state.shared > 1) return SQLITE_BUSY;
    state.exclusive = f;
  }
  f->level = level;
  return SQLITE_OK;
}

int Unlock(sqlite3_file* handle, int level) {
  VfsFile* f = Of(handle);
  if (f->level <= level) return SQLITE_OK;
  if (f->mainDb) {
    CMutexLock lock(g_lockMutex);
    PathLock& state = g_locks[f->path];
    if (state.reserved == f) state.reserved = nullptr;
    if (state.pending == f) state.pending = nullptr;
    if (state.exclusive == f) state.exclusive = nullptr;
    // Going down to SHARED drops the writer marks but keeps the share. The early return above
    // ensures that a file at NONE is not counted down twice.
    if (level == SQLITE_LOCK_NONE) --state.shared;
  }
  f->level = level;
  return SQLITE_OK;
}

// SQLite asks this when it finds a journal: if a writer is active the journal is in use and must
// not be rolled back.
int CheckReservedLock(sqlite3_file* handle, int* held) {
  VfsFile* f = Of(handle);
  *held = 0;
  if (f->mainDb) {
    CMutexLock lock(g_lockMutex);
    const PathLock& state = g_locks[f->path];
    *held = state.reserved || state.pending || state.exclusive ? 1 : 0;
  }
  return SQLITE_OK;
}

// NOTFOUND tells SQLite that the request is not handled here.
int FileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int SectorSize(sqlite3_file*) { return kSectorSize; }
// 0 promises nothing about atomic or ordered writes, so SQLite takes its full journal and sync
// steps.
int DeviceCharacteristics(sqlite3_file*) { return 0; }

// Version 1 ends with DeviceCharacteristics, so SQLite does not call the null entries after it.
// Those hold the shared-memory methods that WAL normally needs.
const sqlite3_io_methods kIoMethods = {
    1,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

OpenMode ModeOf(int flags) {
  if (flags & SQLITE_OPEN_READONLY) return OpenMode::kRead;
  if (!(flags & SQLITE_OPEN_CREATE)) return OpenMode::kReadWrite;
  return (flags & SQLITE_OPEN_EXCLUSIVE) ? OpenMode::kCreateExclusive : OpenMode::kCreate;
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* handle, int flags, int* outFlags) {
  // SQLite calls xClose only when pMethods is set. It stays null on each failure path and is set
  // last, once there is something to close.
  handle->pMethods = nullptr;
  if (name == nullptr) return SQLITE_CANTOPEN;  // temporary files stay in memory
  std::string path(name);
  OpenMode mode = ModeOf(flags);
  // Asked before the open, which may itself create the file; afterwards a new journal could not be
  // told from an old one.
  bool existed = GetFileSystem().Stat(path).exists;
  // A link planted where a database is written cannot redirect the writes.
  OpenLinks links = mode == OpenMode::kRead ? OpenLinks::kFollow : OpenLinks::kRefuse;
  FsError error = 0;
  std::unique_ptr<File> file = GetFileSystem().Open(path, mode, &error, links);
  if (!file) {
    FsFailureScope::Note(FsStatus(FsOperation::kOpen, error, path));
    return SQLITE_CANTOPEN;
  }
  VfsFile* f = new (handle) VfsFile{};
  f->file = std::move(file);
  f->path = std::move(path);
  f->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  f->deleteOnClose = (flags & SQLITE_OPEN_DELETEONCLOSE) != 0;
  f->syncFolder = !existed && (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL)) != 0;
  if (f->mainDb) {
    CMutexLock lock(g_lockMutex);
    // Counted only after the file is open, so that each count has a Close to take it back.
    ++g_locks[f->path].users;
  }
  handle->pMethods = &kIoMethods;
  if (outFlags) *outFlags = flags;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
  std::string path(name);
  FsStatus status = GetFileSystem().Delete(path);
  if (!status) {
    // A missing file has its own code and is not noted as a failure, since SQLite may delete a
    // journal that is already gone.
    if (status.error() == ENOENT) return SQLITE_IOERR_DELETE_NOENT;
    FsFailureScope::Note(status);
    return SQLITE_IOERR_DELETE;
  }
  // Removing the journal is what commits, so its deletion has to reach the disk before the commit
  // is reported.
  if (syncFolder) {
    status = GetFileSystem().SyncFolder(FolderOf(path));
    if (!status) {
      FsFailureScope::Note(status);
      return SQLITE_IOERR_DIR_FSYNC;
    }
  }
  return SQLITE_OK;
}

// As SQLite's own VFS: an empty file counts as missing, so that an empty journal is not hot.
int Access(sqlite3_vfs*, const char* name, int flags, int* result) {
  FileStatus status = GetFileSystem().Stat(name);
  *result = status.exists && (flags != SQLITE_ACCESS_EXISTS || status.isFolder || status.size > 0) ? 1 : 0;
  return SQLITE_OK;
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  size_t length = std::strlen(name);
  // The terminator needs room too: a size of 10 takes names of up to 9 bytes. The name is passed
  // on unchanged, and that text becomes the key in g_locks.
  if (length + 1 > static_cast<size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, name, length + 1);
  return SQLITE_OK;
}

void* DlOpen(sqlite3_vfs*, const char*) { return nullptr; }
void DlError(sqlite3_vfs*, int size, char* out) {
  if (size > 0) out[0] = '\0';
}
void (*DlSym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void DlClose(sqlite3_vfs*, void*) {}

int Randomness(sqlite3_vfs*, int size, char* out) {
  std::random_device source;
  for (int i = 0; i < size; ++i) out[i] = static_cast<char>(source());
  return size;
}

int Sleep(sqlite3_vfs*, int microseconds) {
  // Rounds up, so that a short wait does not become none: 1 microsecond gives 1 ms, 1000 give 1
  // and 1001 give 2.
  SleepMs(static_cast<uint32_t>((microseconds + 999) / 1000));
  return microseconds;
}

// Julian days start at noon, hence the half: time 0 is 2440587.5, and 86400 seconds later it is
// 2440588.5.
int CurrentTime(sqlite3_vfs*, double* julianDay) {
  *julianDay = 2440587.5 + static_cast<double>(NowSeconds()) / 86400.0;
  return SQLITE_OK;
}

int GetLastError(sqlite3_vfs*, int, char*) { return 0; }

// Not const, because SQLite links registered VFSes through a field of this struct. sizeof(VfsFile)
// tells it how much memory to provide for each file.
sqlite3_vfs g_vfs = {
    1,
    static_cast<int>(sizeof(VfsFile)),
    kMaxPathname,
    nullptr,
    kVfsName,
    nullptr,
    Open,
    Delete,
    Access,
    FullPathname,
    DlOpen,
    DlError,
    DlSym,
    DlClose,
    Randomness,
    Sleep,
    CurrentTime,
    GetLastError,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

const char* FileLayerVfsName() {
  static std::once_flag once;
  // Open gets the name from here, so registration comes before the first use and happens once even
  // with several threads. The 0 leaves SQLite's default VFS in place for other users.
  std::call_once(once, [] { sqlite3_vfs_register(&g_vfs, 0); });
  return kVfsName;
}

}  // namespace orvi
