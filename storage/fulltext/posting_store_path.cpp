/*
 * Scans a path piece by piece for names that climb, and finds the last name to cut its extension.
 */
#include "storage/fulltext/posting_store_path.h"

#include "common/path_pieces.h"

bool IsSafePostingStorePath(const CString& path) {
  if (path.IsEmpty() || path.Find(u'\0') >= 0) return false;
  int start = 0;
  // Runs one step past the end so the last piece is tested too: "a/.." is refused at i = 4.
  for (int i = 0; i <= path.GetLength(); ++i) {
    if (i < path.GetLength() && !IsPathSeparator(path[i])) continue;
    if (path.Mid(start, i - start) == CString(u"..")) return false;
    start = i + 1;
  }
  return true;
}

CString PathWithoutExtension(const CString& path) {
  const CString name = GetFileName(path);
  const int dot = name.ReverseFind(u'.');
  return dot < 0 ? path : path.Left(path.GetLength() - name.GetLength() + dot);
}
