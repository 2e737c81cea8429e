/*
 * Walks the text once from left to right, one attribute per pass, consuming quoted values whole so
 * that nothing inside them is taken for a name.
 */
#include "service/library/attribute_value.h"

namespace {

constexpr std::u16string_view kSpace = u" \t\r\n";
constexpr std::u16string_view kQuotes = u"\"'";
constexpr size_t kNone = std::u16string_view::npos;

bool IsSpace(char16_t unit) { return kSpace.find(unit) != kNone; }
bool IsQuote(char16_t unit) { return kQuotes.find(unit) != kNone; }

}  // namespace

CString GetAttributeValue(std::u16string_view attributes, std::u16string_view name) {
  const std::u16string_view text = attributes;
  const size_t n = text.size();
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < n && IsSpace(text[i])) ++i;
  };
  // Every pass advances: an empty name means that the scan stopped at "=" or a quote, and both are
  // consumed below.
  while (true) {
    skipSpace();
    if (i >= n) return CString();
    const size_t nameStart = i;
    while (i < n && !IsSpace(text[i]) && text[i] != u'=' && !IsQuote(text[i])) ++i;
    const std::u16string_view attributeName = text.substr(nameStart, i - nameStart);
    skipSpace();
    const bool hasValue = i < n && text[i] == u'=';
    if (hasValue) {
      ++i;
      skipSpace();
    }
    // The value, or a stray quoted text standing where a name should be.
    std::u16string_view value;
    if (i < n && IsQuote(text[i]) && (hasValue || attributeName.empty())) {
      const size_t end = text.find(text[i], i + 1);
      // In "n='1 type='B'" the value of n is "1 type=", B is a bare name, and the last quote stays
      // open, so type gives "".
      if (end == kNone) return CString();
      value = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (hasValue) {
      const size_t start = i;
      while (i < n && !IsSpace(text[i])) ++i;
      value = text.substr(start, i - start);
    }
    if (!attributeName.empty() && attributeName == name) return hasValue ? CString(value) : CString();
  }
}
