// Pure text operations on the system's paths.
//
// Both '\' and '/' separate folders, so paths written in either form give the same
// pieces. Paths the system composes use '/'. All functions may be called from any thread.
#pragma once

#include <vector>

#include "platform/cstring.h"

// True for '\' and '/'.
inline bool IsPathSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// The part after the last separator; the whole path when there is none.
CString GetFileName(const CString& path);

// GetFileName without its extension: the part before its last '.'; the whole name when
// it has no '.'. GetFileTitle('C:\d.x\name') is 'name', GetFileTitle('a.b.c') is 'a.b'.
CString GetFileTitle(const CString& path);

// When the path contains no '.' at all, the path unchanged; otherwise the part up to and
// including the last separator, or the path unchanged when it has none. So 'C:\a\b.txt'
// gives 'C:\a\', 'C:\a\b' gives 'C:\a\b' and 'C:\a.b\c' gives 'C:\a.b\'. The rule guesses
// from the dot whether the path names a file: code that knows a folder from a file
// should not rely on it.
CString GetFolderPath(const CString& path);

// The path with a '/' appended when it is not empty and does not already end with a
// separator ('\' or '/'); the empty path stays empty. Patterns such as
// AddBackslash(folder) + "storage/" rely on the separator being there.
CString AddBackslash(const CString& path);

// The positions of every separator ('\' or '/'), ascending.
std::vector<int> FindBackslashes(const CString& path);

// folder and name joined by exactly one separator: AddBackslash(folder) followed by name
// without its leading separators. An empty folder gives name unchanged.
CString JoinPath(const CString& folder, const CString& name);
