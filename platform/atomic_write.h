// Replacing a file's content so that a crash, a full disk or an I/O error leaves either
// the old content or the new one, never a mix, and every failure is reported.
//
// The new content goes to a temporary file in the target's folder; only when every
// write (and, when durable, the sync) and the close succeeded is it renamed over the
// target, and then the folder is synced. The temporary keeps the target's permission
// bits. A target that is a symbolic link is replaced by a plain file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace orvi {

// Streams a new content for one path. One thread uses an object at a time; distinct
// objects may run on any threads, but two writers of one path race (the last rename wins).
class AtomicFileWriter {
 public:
  // Names the target (a file-layer path); nothing is touched until Begin.
  AtomicFileWriter(FileSystem& fs, std::string path);
  // Abandons an uncommitted content, removing the temporary file.
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file. False when it cannot be made (the folder is missing,
  // unwritable or full); the target is untouched.
  bool Begin();
  // Appends n bytes to the new content. False on a write error; the writer then stays
  // failed and Commit reports it.
  bool Append(const void* data, size_t n);
  // Puts the new content in place. With durable, the file is synced before the rename
  // and the folder after it. True when the target holds the new content. False on any
  // failure: the temporary is removed and the target keeps its old content, except when
  // only the folder sync after the rename failed (the target then holds the new content,
  // which a crash may still take back).
  bool Commit(bool durable);
  // Removes the temporary file; the target keeps its old content.
  void Abort();
  // Why the last Begin, Append or Commit failed: the file layer's failure (a write's errno
  // as WriteAt left it); success while none failed since Begin.
  const FsStatus& failure() const { return m_failure; }

  // The target's path.
  const std::string& path() const { return m_path; }

 private:
  // Marks the writer failed, keeping the first cause since Begin; false.
  bool Fail(const FsStatus& cause);

  FileSystem& m_fs;
  std::string m_path;
  std::string m_tempPath;
  std::unique_ptr<File> m_file;
  int64_t m_written = 0;
  bool m_failed = false;
  FsStatus m_failure;
};

// Replaces path's content with the n bytes at data (data may be null when n is 0), as
// AtomicFileWriter does. Success, or the failure that stopped it (EINVAL for null data with
// n > 0), the old content then kept. Any thread, as AtomicFileWriter.
FsStatus WriteFileAtomically(FileSystem& fs, const std::string& path, const void* data, size_t n, bool durable);

// True when name is one of the temporary names a replacing write or a store's create makes
// beside its target: ".", the target's name, ".", ten lower-case letters or digits, ".tmp". Pure.
bool IsReplacementTemporaryName(const std::string& name);

// Deletes every file in folder (not below it; a trailing '/' allowed) with such a name: what a
// process killed while it wrote left. Only for a folder whose owner opens it with no such write under way. True when
// each went (and when the folder cannot be listed: nothing is known to be left).
bool RemoveLeftTemporaries(FileSystem& fs, const std::string& folder);

// The folder part of a file-layer path, without its trailing '/': "." for a bare name,
// "/" for a file in the root.
std::string FolderOfPath(const std::string& path);

}  // namespace orvi
