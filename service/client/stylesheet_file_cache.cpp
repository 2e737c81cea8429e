/*
 * Returns the kept stylesheet while the file's time and size equal those stored with it, and
 * otherwise loads, compiles and stores it again.
 */
#include "service/client/stylesheet_file_cache.h"

#include "common/path_pieces.h"
#include "common/path_text.h"
#include "common/xml_access.h"
#include "platform/file_system.h"

CStylesheetFileCache& CStylesheetFileCache::GetInstance() {
  static CStylesheetFileCache cache;
  return cache;
}

CXslStylesheetPtr CStylesheetFileCache::Get(const CString& path) {
  // Taken before the file is read: an edit in between leaves the older time and size in the entry,
  // so the next call compiles again.
  const orvi::FileStatus status = orvi::GetFileSystem().Stat(ToFsPath(path));
  CMutexLock lock(m_mutex);
  if (!status.exists || status.isFolder) {
    m_entries.erase(path);
    return nullptr;
  }
  const auto found = m_entries.find(path);
  if (found != m_entries.end() && found->second.modifiedNs == status.modifiedNs && found->second.size == status.size) {
    return found->second.stylesheet;
  }
  CXmlDocumentPtr document = LoadXmlFile(path);
  CXslStylesheetPtr stylesheet = document ? CXslStylesheet::Compile(*document, ToFsPath(GetFolderPath(path))) : nullptr;
  if (!stylesheet) {
    m_entries.erase(path);
    return nullptr;
  }
  m_entries[path] = {status.modifiedNs, status.size, stylesheet};
  return stylesheet;
}
