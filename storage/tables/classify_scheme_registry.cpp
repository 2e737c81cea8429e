/*
 * Holds the loaded schemes in one process-wide list, made on first use, and turns a column's list
 * of ids into class names through it. Loading appends and look-up scans from the front, so a later
 * scheme with a name already taken is kept but not found by that name.
 */
#include "storage/tables/classify_scheme_registry.h"

#include "common/path_pieces.h"
#include "common/text_split.h"

namespace {

std::unique_ptr<CClassifySchemeRegistry>& Instance() {
  static std::unique_ptr<CClassifySchemeRegistry> instance;
  return instance;
}

constexpr std::u16string_view kColumnPrefix = u"classify_";

}  // namespace

CClassifySchemeRegistry* CClassifySchemeRegistry::GetInstance() {
  std::unique_ptr<CClassifySchemeRegistry>& instance = Instance();
  if (!instance) instance.reset(new CClassifySchemeRegistry());
  return instance.get();
}

void CClassifySchemeRegistry::ReleaseInstance() { Instance().reset(); }

bool CClassifySchemeRegistry::LoadScheme(const CString& name, const CString& path) {
  auto scheme = std::make_unique<CClassifyScheme>();
  // A scheme joins the list only once its file is accepted; a refused one is destroyed on return.
  if (!scheme->Load(path, name)) return false;
  m_schemes.push_back(std::move(scheme));
  return true;
}

bool CClassifySchemeRegistry::LoadDefaultSchemes(const CString& folder) {
  LoadScheme(u"PMWT", JoinPath(folder, u"c_pmwt.xml"));
  return true;
}

CClassifyScheme* CClassifySchemeRegistry::FindScheme(std::u16string_view name) const {
  // The prefix is optional: "classify_PMWT" and "PMWT" both compare as "PMWT".
  if (name.starts_with(kColumnPrefix)) name.remove_prefix(kColumnPrefix.size());
  for (const auto& scheme : m_schemes) {
    if (scheme->GetName().view() == name) return scheme.get();
  }
  return nullptr;
}

CString ClassifyIdsToNames(std::u16string_view schemeName, const CString& text) {
  const CClassifyScheme* scheme = CClassifySchemeRegistry::GetInstance()->FindScheme(schemeName);
  if (!scheme) return CString();
  CString names;
  for (const int32_t id : SplitToInts(text, u',')) {
    const CString name = scheme->GetNodeName(id);
    // An id without a node has an empty name; skipping it keeps doubled commas out of the result.
    if (name.IsEmpty()) continue;
    if (!names.IsEmpty()) names += u',';
    names += name;
  }
  return names;
}
