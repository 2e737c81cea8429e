/*
 * Words file failures for people and remembers, for each thread, the first one noted in the
 * innermost open scope. Scopes form a stack linked through m_outer, so they must end in reverse
 * order on the thread that made them. A failure noted in an inner scope is not handed to the outer
 * one when the inner ends.
 */
#include "platform/fs_status.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace orvi {

namespace {

thread_local FsFailureScope* t_innermost = nullptr;

}  // namespace

// An error of 0 becomes EIO, so a status built from a failed operation never carries a zero code.
FsStatus::FsStatus(FsOperation operation, FsError error, std::string path, std::string target)
    : m_operation(operation), m_error(error != 0 ? error : EIO), m_path(std::move(path)), m_target(std::move(target)) {}

// Each phrase ends where Text adds the quoted path, as in rename of 'a' to 'b': File exists.
const char* FsOperationName(FsOperation operation) {
  switch (operation) {
    case FsOperation::kOpen: return "open of";
    case FsOperation::kCreateFile: return "creation of a file in";
    case FsOperation::kRead: return "read of";
    case FsOperation::kWrite: return "write of";
    case FsOperation::kResize: return "resize of";
    case FsOperation::kSync: return "sync of";
    case FsOperation::kSetMode: return "mode change of";
    case FsOperation::kClose: return "close of";
    case FsOperation::kRename: return "rename of";
    case FsOperation::kDelete: return "delete of";
    case FsOperation::kDeleteFolder: return "removal of folder";
    case FsOperation::kMakeFolder: return "creation of folder";
    case FsOperation::kMakePrivateFolder: return "creation of private folder";
    case FsOperation::kList: return "listing of folder";
    case FsOperation::kSyncFolder: return "sync of folder";
  }
  return "operation on";
}

std::string FsStatus::Text() const { return Text({}); }

std::string FsStatus::Text(const FsOperationNames& names) const {
  if (ok()) return std::string();
  std::string text = names ? names(m_operation) : FsOperationName(m_operation);
  text += " '" + m_path + "'";
  if (m_operation == FsOperation::kRename) text += " to '" + m_target + "'";
  char buffer[256];
  // The GNU strerror_r: thread-safe, and it may return a static text instead of buffer.
  text += ": ";
  text += strerror_r(m_error, buffer, sizeof buffer);
  return text;
}

FsFailureScope::FsFailureScope() : m_outer(t_innermost) { t_innermost = this; }

FsFailureScope::~FsFailureScope() { t_innermost = m_outer; }

void FsFailureScope::Note(const FsStatus& status) {
  // A later failure does not overwrite the first: after ENOSPC, a noted EIO changes nothing. With
  // no scope open the status is dropped.
  if (t_innermost && !status.ok() && t_innermost->m_first.ok()) t_innermost->m_first = status;
}

}  // namespace orvi
