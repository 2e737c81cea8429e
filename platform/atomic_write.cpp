#include "platform/atomic_write.h"

#include <utility>

namespace orvi {

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

AtomicFileWriter::AtomicFileWriter(FileSystem& fs, std::string path) : m_fs(fs), m_path(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

bool AtomicFileWriter::Begin() {
  Abort();
  m_failed = false;
  m_written = 0;
  const size_t slash = m_path.rfind('/');
  const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
  if (name.empty()) return m_failed = true, false;
  m_file = CreateUniqueFile(m_fs, FolderOfPath(m_path), "." + name + ".", ".tmp", &m_tempPath);
  if (!m_file) {
    m_tempPath.clear();
    m_failed = true;
    return false;
  }
  const FileStatus old = m_fs.Stat(m_path);
  if (old.exists && !old.isFolder && !m_file->SetMode(old.mode)) {
    Abort();
    m_failed = true;
    return false;
  }
  return true;
}

bool AtomicFileWriter::Append(const void* data, size_t n) {
  if (m_failed || !m_file) return m_failed = true, false;
  if (n == 0) return true;
  if (m_file->WriteAt(m_written, data, n) != static_cast<int64_t>(n)) return m_failed = true, false;
  m_written += static_cast<int64_t>(n);
  return true;
}

bool AtomicFileWriter::Commit(bool durable) {
  if (m_failed || !m_file) {
    Abort();
    return false;
  }
  bool ok = !durable || m_file->Sync();
  ok = m_file->Close() && ok;
  m_file.reset();
  if (!ok || !m_fs.Rename(m_tempPath, m_path, true)) {
    Abort();
    return false;
  }
  m_tempPath.clear();
  return !durable || m_fs.SyncFolder(FolderOfPath(m_path));
}

void AtomicFileWriter::Abort() {
  m_file.reset();
  if (!m_tempPath.empty()) {
    m_fs.Delete(m_tempPath);
    m_tempPath.clear();
  }
}

bool WriteFileAtomically(FileSystem& fs, const std::string& path, const void* data, size_t n, bool durable) {
  if (!data && n) return false;
  AtomicFileWriter writer(fs, path);
  return writer.Begin() && writer.Append(data, n) && writer.Commit(durable);
}

}  // namespace orvi
