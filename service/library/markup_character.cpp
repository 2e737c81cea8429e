#include "service/library/markup_character.h"

#include <algorithm>
#include <vector>

#include "platform/utf.h"

namespace {

constexpr size_t kLongestReference = 32;

bool IsReferenceUnit(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') ||
         unit == u'#' || unit == u'_' || unit == u'.' || unit == u'-' || unit == u':';
}

}  // namespace

size_t MarkupCharacterLength(std::u16string_view text, size_t i) {
  if (orvi::IsHighSurrogateUnit(text[i]) && i + 1 < text.size() && orvi::IsLowSurrogateUnit(text[i + 1])) return 2;
  if (text[i] == u'&') {
    const size_t limit = std::min(text.size(), i + kLongestReference);
    size_t k = i + 1;
    while (k < limit && IsReferenceUnit(text[k])) ++k;
    if (k > i + 1 && k < limit && text[k] == u';') return k + 1 - i;
  }
  return 1;
}

size_t CountMarkupCharacters(std::u16string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); i += MarkupCharacterLength(text, i)) ++count;
  return count;
}

std::u16string_view FirstMarkupCharacters(std::u16string_view text, size_t count) {
  size_t i = 0;
  for (size_t taken = 0; taken < count && i < text.size(); ++taken) i += MarkupCharacterLength(text, i);
  return text.substr(0, i);
}

std::u16string_view LastMarkupCharacters(std::u16string_view text, size_t count) {
  // Characters are read from the front only (a reference is known by its "&"), so the start
  // of the last count of them is found in one forward pass over a ring of starts.
  if (count == 0) return text.substr(text.size());
  std::vector<size_t> starts(count, 0);
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); i += MarkupCharacterLength(text, i)) starts[seen++ % count] = i;
  if (seen <= count) return text;
  return text.substr(starts[(seen - count) % count]);
}
