// CFileList: the files or folders below a folder, found by a Windows-style pattern.
#pragma once

#include <string_view>
#include <vector>

#include "platform/cstring.h"

// True when name matches the Windows-style pattern: '*' stands for any run of
// characters, '?' for exactly one (a surrogate pair is one), ASCII letters match
// ignoring case, and a pattern ending in ".*" also matches names without that dot, so
// "*.*" matches every name. Any thread.
bool MatchWildcard(std::u16string_view pattern, std::u16string_view name);

// A list of full paths, filled by searches of the file layer. Within each folder the
// entries are taken in ascending order of their UTF-16 code units, so results do not
// depend on the file system's listing order. Links to folders are listed but never
// descended into. One thread uses an object at a time.
class CFileList {
 public:
  // recurse nonzero: searches also run through every subfolder, depth first.
  explicit CFileList(int recurse = 0);
  virtual ~CFileList();

  // Appends the folder's files (never folders) whose names match pattern, each as
  // AddBackslash(folder) + name; with recursion, then those of each subfolder in turn.
  // clear nonzero empties the list first. 0 when folder is empty, else 1 (a folder that
  // cannot be read adds nothing; HadErrors tells).
  int FindFiles(const CString& folder, const CString& pattern, int clear);
  // Appends the folder's subfolders (never files); with recursion each folder is
  // followed at once by its own subfolders. Results as FindFiles.
  int FindFolders(const CString& folder, int clear);
  // Puts the paths in ascending order of their UTF-16 code units (case-sensitive); 1.
  int Sort();

  int GetCount() const { return static_cast<int>(m_paths.size()); }
  // A copy of the path at index, which must lie in 0 .. GetCount() - 1.
  CString GetAt(int index) const;
  // True when a folder could not be listed by a search since the list was last cleared.
  bool HadErrors() const { return m_hadErrors; }

 private:
  void Walk(const CString& folder, const CString* pattern);

  std::vector<CString> m_paths;
  int m_recurse;
  bool m_hadErrors = false;
};
