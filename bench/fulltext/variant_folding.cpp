/*
 * Builds a union-find forest over code points from the variant records, then flattens it, so that
 * folding a text costs one hash lookup per code point.
 */
#include "bench/fulltext/variant_folding.h"

#include <algorithm>

#include "common/char_variant_map.h"
#include "common/code_points.h"
#include "storage/fulltext/char_expr.h"

namespace {

// The code must already be a key, since at() throws otherwise. The second loop points the nodes on
// the path straight at the root, shortening later walks.
char32_t Root(std::unordered_map<char32_t, char32_t>& parent, char32_t code) {
  char32_t root = code;
  while (parent.at(root) != root) root = parent.at(root);
  while (parent.at(code) != root) code = std::exchange(parent.at(code), root);
  return root;
}

}  // namespace

CVariantFolding::CVariantFolding() {
  const auto* file = dynamic_cast<const CCharVariantFile*>(CCharVariantMap::GetInstance(CCharVariantMap::kVariantFile));
  if (!file) return;
  for (const CCharVariantRecord& record : file->GetRecords()) {
    if ((record.mask & kDefaultVariantMask) == 0 || record.code <= 0 || record.variant <= 0) continue;
    const auto code = static_cast<char32_t>(record.code);
    const auto variant = static_cast<char32_t>(record.variant);
    // An existing entry keeps its parent, so links from earlier records survive.
    m_group.try_emplace(code, code);
    m_group.try_emplace(variant, variant);
    const char32_t a = Root(m_group, code);
    const char32_t b = Root(m_group, variant);
    // The smaller root wins, so a root is its group's minimum: pairs 5-9, then 9-3, put 5 under 3,
    // and 9 folds to 3.
    m_group.at(std::max(a, b)) = std::min(a, b);
  }
  for (auto& [code, group] : m_group) group = Root(m_group, code);
}

std::u16string CVariantFolding::Fold(std::u16string_view text) const {
  std::vector<int32_t> codes = TextToCodePoints(CString(text));
  for (int32_t& code : codes) {
    const auto group = m_group.find(static_cast<char32_t>(code));
    if (group != m_group.end()) code = static_cast<int32_t>(group->second);
  }
  return CodePointsToText(codes).str();
}
