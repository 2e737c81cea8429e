/*
 * Reads and writes one file through the file layer, passing an explicit offset with every transfer
 * and keeping the position itself, without a buffer of its own. Open turns the flags into a mode
 * and into the read and write permissions that the later calls check. Write and SetSize mark the
 * stream as written, and Flush clears the mark after syncing in commit mode. A failed write,
 * growth or sync marks the stream as failed, and Flush and Close then return 0 until it is closed
 * or opened anew.
 */
#include "storage/containers/stdio_file_stream.h"

#include <algorithm>
#include <cerrno>

#include "common/path_text.h"
#include "platform/atomic_write.h"

namespace {

// Writes go to the file layer in pieces of this size, so that a failure part way reports
// the whole pieces that reached the file.
constexpr int kWritePiece = 1 << 16;

// The permissions are returned apart from the mode because kTruncate serves both a new read-write
// file and a write-only one. The outputs are set only when the result is true. OPEN_READ with
// OPEN_WRITE keeps the old content, while OPEN_WRITE alone empties the file.
bool ModeOfFlags(int flags, orvi::OpenMode* mode, bool* canRead, bool* canWrite) {
  const bool readWrite = (flags & OPEN_READWRITE) != 0 || ((flags & OPEN_READ) && (flags & OPEN_WRITE));
  const bool writeOnly = !readWrite && (flags & OPEN_WRITE) != 0;
  const bool readOnly = !readWrite && !writeOnly && (flags & OPEN_READ) != 0;
  if (flags & OPEN_CREATE) {
    if (!readWrite && !writeOnly) return false;
    *mode = orvi::OpenMode::kTruncate;
  } else if (readWrite) {
    *mode = orvi::OpenMode::kReadWrite;
  } else if (writeOnly) {
    *mode = orvi::OpenMode::kTruncate;
  } else if (readOnly) {
    *mode = orvi::OpenMode::kRead;
  } else {
    return false;
  }
  *canRead = readWrite || readOnly;
  *canWrite = readWrite || writeOnly;
  return true;
}

}  // namespace

bool OpenFlagsAreValid(int flags) {
  orvi::OpenMode mode;
  bool canRead = false;
  bool canWrite = false;
  return ModeOfFlags(flags, &mode, &canRead, &canWrite);
}

bool ResolveSeekPosition(int64_t offset, int origin, int64_t current, int64_t size, int64_t* position) {
  int64_t base;
  switch (origin) {
    case SEEK_FROM_START: base = 0; break;
    case SEEK_FROM_CURRENT: base = current; break;
    case SEEK_FROM_END: base = size; break;
    default: return false;
  }
  int64_t p;
  // With size 100, an offset of INT64_MAX from the end overflows and is refused; *position is left
  // untouched on every refusal.
  if (__builtin_add_overflow(base, offset, &p) || p < 0) return false;
  *position = p;
  return true;
}

CStdioFileStream::~CStdioFileStream() {
  if (m_file) Close();
}

void CStdioFileStream::NoteFailure(orvi::FsOperation operation, orvi::FsError error) {
  NoteFailure(orvi::FsStatus(operation, error, m_fsPath));
}

int CStdioFileStream::Open(const CString& path, int flags, orvi::OpenLinks links) {
  if (m_file) Close();
  m_status = StoreStatus();
  orvi::OpenMode mode;
  bool canRead = false;
  bool canWrite = false;
  m_fsPath = ToFsPath(path);
  if (!ModeOfFlags(flags, &mode, &canRead, &canWrite)) {
    m_status = StoreStatus::Refused(u"open flags refused");
    return 0;
  }
  // Asked before the open, since afterwards a file made by it could not be told from an old one.
  // Flush needs the answer to decide whether the folder must be synced.
  const bool existed = orvi::GetFileSystem().Stat(m_fsPath).exists;
  orvi::FsError error = 0;
  std::unique_ptr<orvi::File> file = orvi::GetFileSystem().Open(m_fsPath, mode, &error, links);
  if (!file) {
    NoteFailure(orvi::FsOperation::kOpen, error);
    return 0;
  }
  m_file = std::move(file);
  m_folder = existed ? std::string() : orvi::FolderOfPath(m_fsPath);
  m_position = 0;
  m_canRead = canRead;
  m_canWrite = canWrite;
  m_commit = (flags & OPEN_COMMIT) != 0;
  // A file made new by this open reaches the device at the first flush in commit mode.
  m_written = mode == orvi::OpenMode::kTruncate;
  m_failed = false;
  return 1;
}

int CStdioFileStream::IsOpen() { return m_file != nullptr; }

int CStdioFileStream::Close() {
  if (!m_file) return 0;
  // A failed flush does not stop the close, so the handle is released either way. m_status is not
  // reset here, so the reason can still be read afterwards.
  bool ok = Flush() != 0;
  const orvi::FsStatus closed = m_file->Close();
  NoteFailure(closed);
  ok = closed && ok;
  m_file.reset();
  m_position = 0;
  m_written = false;
  m_failed = false;
  m_folder.clear();
  return ok ? 1 : 0;
}

int CStdioFileStream::Read(void* buffer, int n) {
  if (!m_file || !m_canRead || n <= 0) return 0;
  const int64_t got = m_file->ReadAt(m_position, buffer, static_cast<size_t>(n));
  // A failed read does not set m_failed: no written data is lost, so a later flush may still
  // succeed.
  if (got < 0) NoteFailure(orvi::FsOperation::kRead, errno);
  if (got <= 0) return 0;
  m_position += got;
  return static_cast<int>(got);
}

int CStdioFileStream::Write(const void* data, int n) {
  if (!m_file || !m_canWrite || n <= 0) return 0;
  // Keeps the position from overflowing: at INT64_MAX - 3, a write of 4 bytes is refused before
  // any byte is written.
  if (m_position > INT64_MAX - n) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int done = 0;
  while (done < n) {
    const int piece = std::min(kWritePiece, n - done);
    // Position and count move by whole pieces only. A write of 200000 bytes goes out as three
    // pieces of 65536 and one of 3392; if the third fails, the result is 131072.
    if (m_file->WriteAt(m_position, bytes + done, static_cast<size_t>(piece)) != piece) {
      NoteFailure(orvi::FsOperation::kWrite, errno);
      m_failed = true;
      break;
    }
    m_position += piece;
    done += piece;
    m_written = true;
  }
  return done;
}

int CStdioFileStream::Flush() {
  if (!m_file) return 0;
  // Must come before the test of m_written, which is still false when the very first write failed;
  // Flush would then report success.
  if (m_failed) return 0;
  if (!m_written) return 1;
  if (m_commit) {
    // A failed sync may have dropped the written pages while marking them clean, so that a
    // second sync would succeed over lost data: the stream stays failed.
    if (const orvi::FsStatus synced = m_file->Sync(); !synced) {
      NoteFailure(synced);
      m_failed = true;
      return 0;
    }
    // A file this open created keeps its name through a crash only once its folder is synced.
    if (!m_folder.empty()) {
      if (const orvi::FsStatus synced = orvi::GetFileSystem().SyncFolder(m_folder); !synced) {
        NoteFailure(synced);
        m_failed = true;
        return 0;
      }
      m_folder.clear();
    }
  }
  m_written = false;
  return 1;
}

int64_t CStdioFileStream::Tell() { return m_file ? m_position : 0; }

int CStdioFileStream::SetSize(int64_t size) {
  if (!m_file || size < 0) return 0;
  const int64_t now = m_file->Size();
  if (now < 0) return 0;
  // Tested before m_canWrite, so a read-only stream succeeds when the file is already large
  // enough. The position stays where it was in this case.
  if (now >= size) return 1;
  if (!m_canWrite) return 0;
  if (const orvi::FsStatus resized = m_file->Resize(size); !resized) {
    NoteFailure(resized);
    m_failed = true;
    return 0;
  }
  m_written = true;
  m_position = size;
  return 1;
}

int64_t CStdioFileStream::GetSize() {
  if (!m_file) return 0;
  const int64_t size = m_file->Size();
  return size < 0 ? 0 : size;
}

int CStdioFileStream::Seek(int64_t offset, int origin) {
  if (!m_file) return 0;
  int64_t p;
  // The size is asked of the file only for SEEK_FROM_END, as the other origins do not use it.
  if (!ResolveSeekPosition(offset, origin, m_position, origin == SEEK_FROM_END ? GetSize() : 0, &p)) return 0;
  m_position = p;
  return 1;
}
