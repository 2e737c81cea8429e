#include "service/library/log_database_folder.h"

#include "common/path_pieces.h"
#include "platform/mutex.h"

namespace {

struct LogFolder {
  CMutex mutex;
  CString folder GUARDED_BY(mutex);
};

LogFolder& State() {
  // Never destroyed: a thread may still write a log line while the process exits.
  static LogFolder* state = new LogFolder;
  return *state;
}

}  // namespace

void SetLogDatabaseFolder(const CString& folder) {
  LogFolder& state = State();
  CMutexLock guard(state.mutex);
  state.folder = AddBackslash(folder);
}

CString GetLogDatabaseFolder() {
  LogFolder& state = State();
  CMutexLock guard(state.mutex);
  return state.folder;
}
