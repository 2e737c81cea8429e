// FsStatus: what one call of the file layer did, success or a failure that keeps its cause
// (the operation, the path or paths, errno), so that a caller can report why and not only that.
#pragma once

#include <functional>
#include <string>

namespace orvi {

// errno-style codes of the last failure; 0 for success.
using FsError = int;

// The operations of the file layer that report an FsStatus, and those a caller reports for it.
enum class FsOperation {
  kOpen,
  kCreateFile,  // a new file of a unique name in a folder: the path is the folder
  kRead,
  kWrite,
  kResize,
  kSync,
  kSetMode,
  kClose,
  kRename,
  kDelete,
  kDeleteFolder,
  kMakeFolder,
  kMakePrivateFolder,
  kList,
  kSyncFolder,
};

// The words put before an operation's quoted path, in the language the text is for.
using FsOperationNames = std::function<std::string(FsOperation)>;

// A plain value: copy it freely, from any thread.
class FsStatus {
 public:
  // Success.
  FsStatus() = default;
  // A failure of operation on path (and, for a rename, to target) with errno error; an error
  // of 0 is taken as EIO, so that a failure never reads as success.
  FsStatus(FsOperation operation, FsError error, std::string path, std::string target = {});

  bool ok() const { return m_error == 0; }
  // True on success, so that `if (!fs.Rename(...))` reads as a test of the call.
  explicit operator bool() const { return ok(); }
  // The errno of a failure; 0 on success.
  FsError error() const { return m_error; }
  // The failed operation; meaningless on success.
  FsOperation operation() const { return m_operation; }
  // The path the operation failed on ("" on success); a rename's source.
  const std::string& path() const { return m_path; }
  // A rename's target; "" otherwise.
  const std::string& target() const { return m_target; }
  // "rename of 'a' to 'b': No such file or directory"; "" on success.
  std::string Text() const;
  // The same with the operation said in names' words (FsOperationName when names is empty);
  // the paths and the system's words stay.
  std::string Text(const FsOperationNames& names) const;

 private:
  FsOperation m_operation = FsOperation::kOpen;
  FsError m_error = 0;
  std::string m_path;
  std::string m_target;
};

// The words Text puts before an operation's quoted path ("rename of", "sync of folder").
const char* FsOperationName(FsOperation operation);

// Keeps the first failure of the file layer noted on the calling thread while it is the
// thread's innermost scope. Only for a layer whose interface leaves no room for the cause:
// SQLite's VFS methods answer SQLite's codes, so the database's calls keep the cause here
// (the storage engine's streams and stores keep theirs in a StoreStatus of their own).
// Lives on one thread's stack; scopes nest.
class FsFailureScope {
 public:
  FsFailureScope();
  ~FsFailureScope();
  FsFailureScope(const FsFailureScope&) = delete;
  FsFailureScope& operator=(const FsFailureScope&) = delete;

  // The first failure noted inside the scope; success when none was.
  const FsStatus& first() const { return m_first; }

  // Records a failure in the calling thread's innermost scope, when there is one and it holds
  // no failure yet; nothing for a success.
  static void Note(const FsStatus& status);

 private:
  FsFailureScope* m_outer;
  FsStatus m_first;
};

}  // namespace orvi
