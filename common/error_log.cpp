/*
 * Appends tagged UTF-8 entries to one shared file, with the instance and the file state guarded by
 * separate mutexes. Open takes the file's size as m_end, and WriteEntry writes at that offset and
 * advances it. An entry is built and converted before m_mutex is taken, so only the file work is
 * serialised.
 */
#include "common/error_log.h"

#include "common/path_text.h"
#include "platform/file_system.h"
#include "platform/mutex.h"
#include "platform/utf.h"

namespace {

CMutex g_instanceMutex;
std::unique_ptr<CErrorLog> g_instance GUARDED_BY(g_instanceMutex);

// The first at most max units of text, shortened by one more unit rather than split a pair.
std::u16string_view CutMessage(std::u16string_view text, size_t max) {
  if (text.size() <= max) return text;
  size_t cut = max;
  // text[cut] exists because the text is longer than max here. With max 1023 and a pair at units
  // 1022 and 1023, cut drops to 1022.
  if (cut > 0 && orvi::IsHighSurrogateUnit(text[cut - 1]) && orvi::IsLowSurrogateUnit(text[cut])) --cut;
  return text.substr(0, cut);
}

}  // namespace

CErrorLog* CErrorLog::GetInstance() {
  CMutexLock lock(g_instanceMutex);
  if (!g_instance) g_instance.reset(new CErrorLog());
  return g_instance.get();
}

void CErrorLog::ReleaseInstance() {
  // Declared outside the lock so that the destructor, which closes the file, runs after
  // g_instanceMutex is released.
  std::unique_ptr<CErrorLog> old;
  {
    CMutexLock lock(g_instanceMutex);
    old = std::move(g_instance);
  }
}

CErrorLog::~CErrorLog() { Close(); }

bool CErrorLog::Open(const CString& path, int mask) {
  CMutexLock lock(m_mutex);
  if (m_file) static_cast<void>(m_file->Close());
  m_file.reset();
  m_name.clear();
  m_levelMask = 0;

  orvi::FileSystem& fs = orvi::GetFileSystem();
  const std::string name = ToFsPath(path);
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos && slash > 0) fs.MakeFolder(name.substr(0, slash));
  std::unique_ptr<orvi::File> file = fs.Open(name, orvi::OpenMode::kCreate);
  if (!file) return false;
  const int64_t size = file->Size();
  if (size < 0) return false;
  m_file = std::move(file);
  m_name = name;
  m_levelMask = mask;
  m_end = size;
  return true;
}

void CErrorLog::Close() {
  CMutexLock lock(m_mutex);
  if (m_file) static_cast<void>(m_file->Close());
  m_file.reset();
  m_name.clear();
}

bool CErrorLog::IsEnabled(int level) const {
  CMutexLock lock(m_mutex);
  // Close leaves the mask as it was, so the file has to be tested too.
  return m_file && (m_levelMask & level) != 0;
}

void CErrorLog::WriteEntry(std::u16string_view tag, const CString& message) {
  CString entry = FormatText(u"\n%15s", tag);
  entry += CutMessage(message.view(), kMaxMessageUnits);
  const std::string bytes = orvi::Utf16ToUtf8(entry.view());

  CMutexLock lock(m_mutex);
  // Another thread may have closed the file between the level check in Fatal and this lock.
  if (!m_file) return;
  if (m_file->WriteAt(m_end, bytes.data(), bytes.size()) < 0) {
    const int64_t size = m_file->Size();  // an unknown part may have been written
    if (size >= 0) m_end = size;
    return;
  }
  m_end += static_cast<int64_t>(bytes.size());
  static_cast<void>(m_file->Sync());  // the log has nowhere to report its own failures
}
