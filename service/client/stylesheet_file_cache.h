// Compiled stylesheets by file path, so that a result page is not paying for parsing and
// compiling its stylesheet each time. An entry is compiled again when the file's modification
// time or size has changed since it was compiled, so an edited stylesheet shows on the next page.
#pragma once

#include <cstdint>
#include <map>

#include "platform/cstring.h"
#include "platform/mutex.h"
#include "platform/xsl_stylesheet.h"

class CStylesheetFileCache {
 public:
  // The process's cache. Any thread.
  static CStylesheetFileCache& GetInstance();

  // The compiled stylesheet of the file at path, which may read documents of its own folder
  // and nothing else; null when the file is missing or is not a valid stylesheet (nothing is
  // kept then). Any thread; callers keep using what they got while others reload it.
  CXslStylesheetPtr Get(const CString& path);

 private:
  struct Entry {
    int64_t modifiedNs = 0;
    int64_t size = 0;
    CXslStylesheetPtr stylesheet;
  };

  CMutex m_mutex;
  std::map<CString, Entry> m_entries GUARDED_BY(m_mutex);
};
