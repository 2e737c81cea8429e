// The page the result view shows every fragment in: the shell "blank.htm" of the user's html
// folder, split once at its element of id "DispResult" so that each page is head + fragment +
// tail. Pure apart from the files of LoadResultShell; user-interface thread.
#pragma once

#include "platform/cstring.h"

class CResultShell {
 public:
  // The shell of text; the built-in shell (with the fault logged) when text has no element of
  // id "DispResult".
  static CResultShell FromText(const CString& text);
  // The user's "blank.htm", first copied again from the program's "data/html" when that copy is
  // newer or the user's is missing.
  static CResultShell Load(const CString& htmlFolder, const CString& programFolder);

  CString Page(const CString& fragment) const { return m_head + fragment + m_tail; }
  bool IsBuiltIn() const { return m_builtIn; }

 private:
  CString m_head;
  CString m_tail;
  bool m_builtIn = false;
};
