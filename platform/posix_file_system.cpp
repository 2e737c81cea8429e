#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace orvi {

namespace {

// The failure of operation on path with the calling thread's errno.
FsStatus Failed(FsOperation operation, const std::string& path, const std::string& target = {}) {
  return FsStatus(operation, errno, path, target);
}

// Success when result is 0, else the failure with errno.
FsStatus Check(int result, FsOperation operation, const std::string& path, const std::string& target = {}) {
  return result == 0 ? FsStatus() : Failed(operation, path, target);
}

// Opens the folder for reading its entries, with extra open flags; -1 with errno on failure.
int OpenFolder(const std::string& folder, int flags) {
  int fd;
  do {
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Adds the entry of the folder open at fd, unless it is "." or "..". A link counts as a folder
// when it leads to one; an entry of unknown type is looked at.
void AddEntry(int fd, const char* name, unsigned char type, std::vector<DirEntry>* entries) {
  if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) return;
  bool isFolder = type == DT_DIR;
  bool isLink = type == DT_LNK;
  struct stat st;
  if (type == DT_UNKNOWN && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    isLink = S_ISLNK(st.st_mode);
    isFolder = S_ISDIR(st.st_mode);
  }
  if (isLink) isFolder = fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
  entries->push_back({name, isFolder, isLink});
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
  ~PosixFile() override { Close(); }

  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
    if (m_fd < 0 || offset < 0) return -1;
    size_t done = 0;
    while (done < n) {
      const ssize_t r = pread(m_fd, static_cast<char*>(buffer) + done, n - done, offset + static_cast<int64_t>(done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
  }

  int64_t WriteAt(int64_t offset, const void* data, size_t n) override {
    if (m_fd < 0 || offset < 0) return -1;
    size_t done = 0;
    while (done < n) {
      const ssize_t w =
          pwrite(m_fd, static_cast<const char*>(data) + done, n - done, offset + static_cast<int64_t>(done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return -1;
      done += static_cast<size_t>(w);
    }
    return static_cast<int64_t>(n);
  }

  int64_t Size() override {
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return -1;
    return st.st_size;
  }

  bool IsAt(const std::string& path) override {
    struct stat named;
    return m_fd >= 0 && KnowIdentity() && lstat(path.c_str(), &named) == 0 && named.st_dev == m_device &&
           named.st_ino == m_inode;
  }

  FsStatus Resize(int64_t length) override {
    if (m_fd < 0 || length < 0) return FsStatus(FsOperation::kResize, m_fd < 0 ? EBADF : EINVAL, m_path);
    return Check(ftruncate(m_fd, length), FsOperation::kResize, m_path);
  }

  FsStatus Sync() override {
    if (m_fd < 0) return FsStatus(FsOperation::kSync, EBADF, m_path);
    return Check(fsync(m_fd), FsOperation::kSync, m_path);
  }

  FsStatus SetMode(uint32_t mode) override {
    if (m_fd < 0) return FsStatus(FsOperation::kSetMode, EBADF, m_path);
    return Check(fchmod(m_fd, static_cast<mode_t>(mode & 07777)), FsOperation::kSetMode, m_path);
  }

  FsStatus Close() override {
    if (m_fd < 0) return FsStatus(FsOperation::kClose, EBADF, m_path);
    const int r = close(m_fd);
    m_fd = -1;
    return Check(r, FsOperation::kClose, m_path);
  }

 private:
  // Reads the device and inode of the open file once: they stay while the handle is open.
  bool KnowIdentity() {
    if (m_identityKnown) return true;
    struct stat st;
    if (fstat(m_fd, &st) != 0) return false;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_identityKnown = true;
    return true;
  }

  int m_fd;
  std::string m_path;  // for the failures it reports
  bool m_identityKnown = false;
  dev_t m_device = 0;
  ino_t m_inode = 0;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode, FsError* error, OpenLinks links) override {
    int flags = O_CLOEXEC | (links == OpenLinks::kRefuse ? O_NOFOLLOW : 0);
    switch (mode) {
      case OpenMode::kRead: flags |= O_RDONLY; break;
      case OpenMode::kReadWrite: flags |= O_RDWR; break;
      case OpenMode::kCreate: flags |= O_RDWR | O_CREAT; break;
      case OpenMode::kTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
      case OpenMode::kCreateExclusive: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    int fd;
    do {
      fd = open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (error) *error = errno;
      return nullptr;
    }
    // A folder opens only for reading (for writing, open fails with EISDIR): only then check.
    struct stat st;
    if (mode == OpenMode::kRead && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      if (error) *error = EISDIR;
      return nullptr;
    }
    if (error) *error = 0;
    return std::make_unique<PosixFile>(fd, path);
  }

  FsStatus Rename(const std::string& from, const std::string& to, bool replace) override {
    const int r = replace ? rename(from.c_str(), to.c_str())
                          : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    return Check(r, FsOperation::kRename, from, to);
  }

  FsStatus MoveToNewName(const std::string& from, const std::string& to) override {
    // A failed link (to exists, or the file system has no links) leaves all to the rename.
    if (link(from.c_str(), to.c_str()) != 0) return Rename(from, to, true);
    if (unlink(from.c_str()) == 0) return FsStatus();
    // The old name cannot go (as a rename could not move it): the new one goes again.
    const FsStatus failure = Failed(FsOperation::kRename, from, to);
    unlink(to.c_str());
    errno = failure.error();
    return failure;
  }

  FsStatus Delete(const std::string& path) override { return Check(unlink(path.c_str()), FsOperation::kDelete, path); }

  FsStatus DeleteFolder(const std::string& path) override {
    return Check(rmdir(path.c_str()), FsOperation::kDeleteFolder, path);
  }

  FsStatus MakeFolder(const std::string& path) override {
    if (mkdir(path.c_str(), 0777) == 0) return FsStatus();
    const FsStatus failure = Failed(FsOperation::kMakeFolder, path);
    struct stat st;
    if (failure.error() == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return FsStatus();
    return failure;
  }

  FsStatus MakePrivateFolder(const std::string& path) override {
    constexpr FsOperation kOperation = FsOperation::kMakePrivateFolder;
    if (mkdir(path.c_str(), 0700) == 0) return FsStatus();
    if (errno != EEXIST) return Failed(kOperation, path);
    // O_NOFOLLOW refuses a link planted in place of the folder.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Failed(kOperation, path);
    struct stat st;
    FsStatus status;
    if (fstat(fd, &st) != 0) {
      status = Failed(kOperation, path);
    } else if (!S_ISDIR(st.st_mode)) {
      status = FsStatus(kOperation, ENOTDIR, path);
    } else if (st.st_uid != geteuid()) {
      status = FsStatus(kOperation, EPERM, path);
    } else if ((st.st_mode & 077) != 0) {
      status = Check(fchmod(fd, 0700), kOperation, path);
    }
    close(fd);
    return status;
  }

  FsStatus List(const std::string& folder, std::vector<DirEntry>* entries) override {
    entries->clear();
    // Read straight through getdents64: no stat of the folder and no buffer to allocate, as
    // opendir has. Where this user owns the folder, listing it writes no access time.
    int fd = OpenFolder(folder, O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = OpenFolder(folder, 0);
    if (fd < 0) return Failed(FsOperation::kList, folder);
    alignas(struct dirent64) char buffer[16 << 10];
    ssize_t got;
    while ((got = getdents64(fd, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += e->d_reclen;
        AddEntry(fd, e->d_name, e->d_type, entries);
      }
    }
    // A listing cut short by an error is a failure, not a shorter folder.
    const FsStatus status = got < 0 ? Failed(FsOperation::kList, folder) : FsStatus();
    close(fd);
    if (!status) entries->clear();
    return status;
  }

  FileStatus Stat(const std::string& path) override {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {};
    FileStatus status;
    status.exists = true;
    status.isFolder = S_ISDIR(st.st_mode);
    status.size = status.isFolder ? 0 : static_cast<int64_t>(st.st_size);
    status.mode = static_cast<uint32_t>(st.st_mode & 07777);
    status.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return status;
  }

  FsStatus SyncFolder(const std::string& folder) override {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failed(FsOperation::kSyncFolder, folder);
    const FsStatus status = Check(fsync(fd), FsOperation::kSyncFolder, folder);
    close(fd);
    return status;
  }
};

}  // namespace

FileSystem& GetPosixFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace orvi
