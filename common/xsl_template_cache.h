// The process-wide cache of XSLT stylesheets by template name.
//
// A template name "template." + rest names the file rest.xsl in "xslt/" of the program
// folder, with every "." of rest turned into "_"; six names are registered with files
// of their own. Each stylesheet is compiled once, on first use, and the same compiled
// stylesheet (shared, read-only) is handed to every caller. Stylesheets may read files
// inside the program folder only.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/mutex.h"
#include "platform/xsl_stylesheet.h"

class CXslTemplateCache {
 public:
  // The cache, made empty on the first call. Any thread may call it; the object stays
  // until ReleaseInstance, which callers must not race with their own use.
  static CXslTemplateCache* GetInstance();
  // Destroys the cache when there is one, releasing the stylesheets it holds (callers
  // that still hold one keep it); a later GetInstance makes a new one. Returns true.
  static bool ReleaseInstance();

  virtual ~CXslTemplateCache();

  // Forgets every entry, takes folder as the program folder (one trailing separator
  // added when it has none; the empty folder stays empty, meaning the working folder)
  // and registers the six built-in names without stylesheets. Returns 1. Any thread.
  int SetBasePath(const CString& folder);

  // The compiled stylesheet of name, or null. A registered name compiles its file on
  // first use (a failure leaves the entry, to be tried again next time). Any other name
  // must be "template." followed by at least one of A-Z, a-z, 0-9, "_" and "." only; its
  // file is compiled and, when that succeeds, kept as a new entry; a missing or invalid
  // file adds nothing. Names compare exactly (case-sensitive). Any thread.
  CXslStylesheetPtr GetTemplate(const CString& name);

  // Drops every compiled stylesheet but keeps the entries, so each is read from its file
  // again on next use. Any thread.
  void UnloadAll();

  // The number of entries (built-in and derived names).
  int GetEntryCount();

 private:
  struct Entry {
    CString name;
    CString file;  // inside "xslt/"
    CXslStylesheetPtr stylesheet;
  };

  CXslTemplateCache() = default;
  CXslStylesheetPtr Load(const CString& file) const REQUIRES(m_mutex);

  CMutex m_mutex;
  std::vector<Entry> m_entries GUARDED_BY(m_mutex);
  CString m_basePath GUARDED_BY(m_mutex);
};
