/*
 * Cuts a class path into normalised names in one pass and tells whether a name holds a unit that
 * would be cut; both use the same separator test, so they agree.
 */
#include "storage/tables/classify_path.h"

namespace {

bool IsSeparator(char16_t unit) { return unit == u'/' || unit == u'\\' || unit == u'-' || unit == u'\uFF0F'; }

char16_t Normalized(char16_t unit) {
  if (unit == u'\'') return u'\u2019';
  if (unit == u'"') return u'\u201D';
  return unit;
}

}  // namespace

std::vector<CString> ClassifyPathSegments(std::u16string_view path) {
  std::vector<CString> segments;
  std::u16string segment;
  for (const char16_t unit : path) {
    if (!IsSeparator(unit)) {
      segment += Normalized(unit);
    } else if (!segment.empty()) {
      segments.emplace_back(std::move(segment));
      // A move may leave any value behind, so the next segment starts from an explicitly empty
      // string.
      segment.clear();
    }
  }
  if (!segment.empty()) segments.emplace_back(std::move(segment));
  return segments;
}

bool HasClassifyPathSeparator(std::u16string_view name) {
  for (const char16_t unit : name) {
    if (IsSeparator(unit)) return true;
  }
  return false;
}
