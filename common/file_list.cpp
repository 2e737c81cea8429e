/*
 * Collects full paths below a folder: files whose names match a wildcard pattern, or subfolders.
 * Both searches run through Walk, which takes a null pattern as a request for folders, appends to
 * m_paths and goes on past a folder that cannot be listed, noting it in m_hadErrors. Matching
 * works on case-folded code points, so one '?' takes a whole surrogate pair.
 */
#include "common/file_list.h"

#include <algorithm>
#include <cassert>

#include "common/path_pieces.h"
#include "common/path_text.h"
#include "platform/file_system.h"
#include "platform/utf.h"

namespace {

// Code points, a lone surrogate standing for itself; ASCII letters folded to lower case.
std::u32string FoldedCodePoints(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (orvi::IsHighSurrogateUnit(text[i]) && i + 1 < text.size() && orvi::IsLowSurrogateUnit(text[i + 1])) {
      // Each half carries ten bits above the 0x10000 base: D840 DC00 gives 0x10000 + (0x40 << 10)
      // + 0 = 0x20000.
      c = 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= U'A' && c <= U'Z') {
      c += 32;
    }
    out.push_back(c);
  }
  return out;
}

bool MatchFolded(const std::u32string& pattern, const std::u32string& name) {
  size_t p = 0, n = 0;
  size_t starP = std::u32string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u32string::npos) {
      // The latest '*' takes one more character and matching restarts just behind it. Going back
      // to an earlier '*' is not needed, since the latest one can absorb whatever that would have
      // skipped.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchWildcard(std::u16string_view pattern, std::u16string_view name) {
  const std::u32string p = FoldedCodePoints(pattern), n = FoldedCodePoints(name);
  if (MatchFolded(p, n)) return true;
  // "f.*" is tried again as "f", so it takes "f" but not "fx"; "*.*" becomes "*".
  return p.size() >= 2 && p.ends_with(U".*") && MatchFolded(p.substr(0, p.size() - 2), n);
}

CFileList::CFileList(int recurse) : m_recurse(recurse) {}

CFileList::~CFileList() = default;

int CFileList::FindFiles(const CString& folder, const CString& pattern, int clear) {
  if (folder.IsEmpty()) return 0;
  if (clear) {
    m_paths.clear();
    m_hadErrors = false;
  }
  Walk(folder, &pattern);
  return 1;
}

int CFileList::FindFolders(const CString& folder, int clear) {
  if (folder.IsEmpty()) return 0;
  if (clear) {
    m_paths.clear();
    m_hadErrors = false;
  }
  Walk(folder, nullptr);
  return 1;
}

int CFileList::Sort() {
  std::sort(m_paths.begin(), m_paths.end());
  return 1;
}

CString CFileList::GetAt(int index) const {
  assert(index >= 0 && index < GetCount());
  return m_paths[static_cast<size_t>(index)];
}

// pattern null: folders, each followed at once by its own subfolders when recursing;
// otherwise the matching files, then (recursing) each subfolder's.
void CFileList::Walk(const CString& folder, const CString* pattern) {
  std::vector<orvi::DirEntry> listed;
  if (!orvi::GetFileSystem().List(ToFsPath(folder), &listed)) {
    m_hadErrors = true;
    return;
  }
  struct Entry {
    CString name;
    bool isFolder;
    bool isLink;
  };
  std::vector<Entry> entries;
  entries.reserve(listed.size());
  for (const orvi::DirEntry& e : listed) entries.push_back({CString::FromUtf8(e.name), e.isFolder, e.isLink});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

  const CString base = AddBackslash(folder);
  if (pattern) {
    for (const Entry& e : entries) {
      if (!e.isFolder && MatchWildcard(pattern->view(), e.name.view())) m_paths.push_back(base + e.name);
    }
  }
  // A second pass, so that a folder's own files come before those of its subfolders.
  for (const Entry& e : entries) {
    if (!e.isFolder) continue;
    if (!pattern) m_paths.push_back(base + e.name);
    // A link may lead back to a folder above it, and following it would then recurse without end.
    if (m_recurse && !e.isLink) Walk(base + e.name, pattern);
  }
}
