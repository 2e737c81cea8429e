/*
 * Answers the membership tests from short unit lists and ranges, and builds and applies the tables
 * that swap punctuation forms. A table is indexed directly by the UTF-16 unit, so applying it
 * costs one lookup per unit and leaves the text length unchanged.
 */
#include "common/punctuation.h"

#include <cassert>
#include <string_view>

namespace {

bool InRange(char16_t u, char16_t low, char16_t high) { return u >= low && u <= high; }

bool IsOneOf(char16_t u, std::u16string_view units) { return units.find(u) != std::u16string_view::npos; }

// Pairs unit for unit; a later pair overwrites an earlier one of the same source.
CPunctMap BuildMap(std::u16string_view from, std::u16string_view to) {
  assert(from.size() == to.size());
  // The trailing () zero-fills the array; without it, units that are not listed would map to
  // garbage instead of staying as they are.
  CPunctMap table(new uint16_t[kPunctMapSize]());
  for (size_t i = 0; i < from.size(); ++i) table[from[i]] = to[i];
  return table;
}

}  // namespace

bool IsVerticalPunct(char16_t u) {
  return IsOneOf(u, u"\u3001\u3002\uFF0C\uFF0E\uFF61\uFE35\uFE36") || InRange(u, 0xFE39, 0xFE44);
}

bool IsBracketOrStop(char16_t u) {
  return IsOneOf(u, u"()\u3001\u3002\u3010\u3011\u3014\u3015\uFF01\uFF08\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF61") ||
         InRange(u, 0x3008, 0x300D);
}

CPunctMap BuildVerticalToHorizontalMap() {
  // The vertical em dash U+FE31 appears twice: '—' first, then '-', which stays.
  return BuildMap(u"\uFE41\uFE42\uFE3B\uFE3C\uFE31\uFE3D\uFE3E\uFE43\uFE44\uFE3F\uFE40\uFE39\uFE3A\uFE35\uFE36\uFE31",
                  u"\u300C\u300D[]\u2014\u300A\u300B\u300E\u300F\u3008\u3009\u3014\u3015\uFF08\uFF09-");
}

// Several sources share a target, so the mapping cannot be undone exactly: U+201C and U+300C both
// become U+FE41, which the other table turns into U+300C.
CPunctMap BuildHorizontalToVerticalMap() {
  return BuildMap(
      u"\u201C\u201D\u2018\u2019\u300C\u300D\u3010\u3011()\u2014\u300A\u300B\u300E\u300F\u3008\u3009\u3014\u3015[]"
      u"\uFF08\uFF09-",
      u"\uFE41\uFE42\uFE43\uFE44\uFE41\uFE42\uFE3B\uFE3C\uFE35\uFE36\uFE31\uFE3D\uFE3E\uFE43\uFE44\uFE3F\uFE40\uFE39"
      u"\uFE3A\uFE3B\uFE3C\uFE35\uFE36\uFE31");
}

CString MapCharsThroughTable(const uint16_t* table, const CString& text) {
  if (table == nullptr) return text;
  std::u16string out(text.view());
  for (char16_t& u : out) {
    // A char16_t is at most 65535, so the index stays within a table of kPunctMapSize entries.
    if (table[u] != 0) u = table[u];
  }
  return CString(std::move(out));
}
