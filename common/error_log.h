// CErrorLog: the process-wide log to which the storage engine reports damaged data.
#pragma once

#include <memory>
#include <string>

#include "platform/cstring.h"
#include "platform/mutex.h"

namespace orvi {
class File;
}

class CErrorLog {
 public:
  // Level bit that enables CErrorLog::Fatal.
  static constexpr int kFatal = 4;
  // Messages longer than this many UTF-16 units are cut (never inside a surrogate pair).
  static constexpr int kMaxMessageUnits = 1023;

  // The log, made empty (no file, no level) on the first call. Any thread; never null.
  static CErrorLog* GetInstance();
  // Closes and destroys the log; the next GetInstance makes a new empty one. Called at
  // exit, when no other thread uses the log any more.
  static void ReleaseInstance();

  // Opens path for appending (creating it, and its folder, when missing) and sets the level
  // mask; a log already open is closed first. True on success; on failure the log is left
  // closed. Any thread.
  bool Open(const CString& path, int mask);

  // Appends one fatal entry: a line break, "[FATAL]   => " right-aligned in 15 columns,
  // then the formatted message in UTF-8, on disk when this returns. Does nothing unless the
  // fatal level is enabled and a file is open; write errors are ignored. Any thread.
  template <typename... Args>
  void Fatal(std::u16string_view format, const Args&... args) {
    if (!IsEnabled(kFatal)) return;
    WriteEntry(u"[FATAL]   => ", FormatText(format, args...));
  }

  // Closes the file when one is open; later entries are dropped until Open. Any thread.
  void Close();

  bool IsEnabled(int level) const;

  ~CErrorLog();

 private:
  CErrorLog() = default;
  CErrorLog(const CErrorLog&) = delete;
  CErrorLog& operator=(const CErrorLog&) = delete;

  void WriteEntry(std::u16string_view tag, const CString& message);

  mutable CMutex m_mutex;  // entries from several threads must not interleave
  std::unique_ptr<orvi::File> m_file GUARDED_BY(m_mutex);
  std::string m_name GUARDED_BY(m_mutex);  // the open file's path, empty when closed
  int m_levelMask GUARDED_BY(m_mutex) = 0;
  int64_t m_end GUARDED_BY(m_mutex) = 0;  // where the next entry goes
};
