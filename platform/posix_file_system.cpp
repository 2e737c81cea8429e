#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/file_system.h"

namespace orvi {

namespace {

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : m_fd(fd) {}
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
      const ssize_t w = pwrite(m_fd, static_cast<const char*>(data) + done, n - done, offset + static_cast<int64_t>(done));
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

  bool Resize(int64_t length) override { return m_fd >= 0 && length >= 0 && ftruncate(m_fd, length) == 0; }

  bool Sync() override { return m_fd >= 0 && fsync(m_fd) == 0; }

  bool SetMode(uint32_t mode) override { return m_fd >= 0 && fchmod(m_fd, static_cast<mode_t>(mode & 07777)) == 0; }

  bool Close() override {
    if (m_fd < 0) return false;
    const int r = close(m_fd);
    m_fd = -1;
    return r == 0;
  }

 private:
  int m_fd;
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
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      if (error) *error = EISDIR;
      return nullptr;
    }
    if (error) *error = 0;
    return std::make_unique<PosixFile>(fd);
  }

  bool Rename(const std::string& from, const std::string& to, bool replace) override {
    if (replace) return rename(from.c_str(), to.c_str()) == 0;
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
  }

  bool Delete(const std::string& path) override { return unlink(path.c_str()) == 0; }

  bool DeleteFolder(const std::string& path) override { return rmdir(path.c_str()) == 0; }

  bool MakeFolder(const std::string& path) override {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    struct stat st;
    return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool MakePrivateFolder(const std::string& path) override {
    if (mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    // O_NOFOLLOW refuses a link planted in place of the folder.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    if (ok && (st.st_mode & 077) != 0) ok = fchmod(fd, 0700) == 0;
    close(fd);
    return ok;
  }

  bool List(const std::string& folder, std::vector<DirEntry>* entries) override {
    entries->clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      bool isFolder = e->d_type == DT_DIR;
      bool isLink = e->d_type == DT_LNK;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st;
        if (lstat((folder + "/" + name).c_str(), &st) == 0) {
          isLink = S_ISLNK(st.st_mode);
          isFolder = S_ISDIR(st.st_mode);
        }
      }
      if (isLink) {
        struct stat st;
        isFolder = stat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      entries->push_back({name, isFolder, isLink});
    }
    closedir(dir);
    return true;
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

  bool SyncFolder(const std::string& folder) override {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
  }
};

}  // namespace

FileSystem& GetPosixFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace orvi
