// CClassifySchemeRegistry: the process's loaded classification schemes, found by name.
//
// Threads: the registry takes no lock; it is filled at start-up and used under the book
// store's lock, and released at exit when no other thread uses it.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "storage/tables/classify_scheme.h"

class CClassifySchemeRegistry {
 public:
  // The registry, made empty on the first call; never null. Valid until ReleaseInstance.
  static CClassifySchemeRegistry* GetInstance();
  // Destroys every scheme and the registry (application exit); the next GetInstance makes
  // an empty one. Pointers from FindScheme become invalid.
  static void ReleaseInstance();

  // Loads the scheme file at path under name and appends it. False, with the registry
  // unchanged, when the file cannot be loaded (CClassifyScheme::Load).
  bool LoadScheme(const CString& name, const CString& path);
  // Loads the folder's "c_pmwt.xml" as the scheme "PMWT". True even when it cannot be
  // loaded: the store then has no classes.
  bool LoadDefaultSchemes(const CString& folder);
  // The first scheme whose name equals name exactly (letter case matters) once a leading
  // "classify_" is dropped, so a column's name finds its scheme; null when none. The
  // registry owns the scheme.
  CClassifyScheme* FindScheme(std::u16string_view name) const;

 private:
  CClassifySchemeRegistry() = default;

  std::vector<std::unique_ptr<CClassifyScheme>> m_schemes;  // in load order
};

// The names of the ids listed in text (split at ",", each piece trimmed of blanks, U+3000,
// CR and LF; pieces that are not numbers skipped) in the registered scheme schemeName,
// those that are not empty joined with ","; empty when no such scheme is registered.
// Threads as the registry.
CString ClassifyIdsToNames(std::u16string_view schemeName, const CString& text);
