#include "common/text_split.h"

#include <string_view>

#include "common/number_text.h"

namespace {

// Calls take(piece) for every piece between separators, a separator taken as appended
// when the text does not end with one.
template <typename Take>
void ForEachPiece(std::u16string_view text, char16_t separator, Take take) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::u16string_view::npos) end = text.size();
    take(text.substr(start, end - start));
    start = end + 1;
  }
}

// Rule 4 of SplitText.
void AppendTrimmedPieces(std::u16string_view text, char16_t separator, std::vector<CString>* out) {
  ForEachPiece(text, separator, [&](std::u16string_view piece) {
    CString p(piece);
    p.Trim();  // blank, U+3000, TAB, CR, LF
    if (!p.IsEmpty()) out->push_back(std::move(p));
  });
}

}  // namespace

bool SplitAtFirst(const CString& text, const CString& separator, CString* left, CString* right) {
  const int at = separator.IsEmpty() ? -1 : text.Find(separator.view());
  if (at < 0) {
    *left = text;
    right->Empty();
    return false;
  }
  // Copy before assigning: left or right may be the text itself.
  CString before = text.Left(at);
  CString after = text.Mid(at + separator.GetLength());
  *left = std::move(before);
  *right = std::move(after);
  return true;
}

std::vector<CString> SplitText(const CString& text, char16_t separator) {
  // Rule 2 is applied as a loop over the leading separators, so a long run of them
  // cannot exhaust the stack.
  std::vector<CString> out;
  std::u16string_view rest = text.view();
  while (!rest.empty() && rest.front() == separator) {
    if (rest.size() == 1) {  // rule 1
      out.emplace_back();
      out.emplace_back();
      return out;
    }
    out.emplace_back();
    rest.remove_prefix(1);
  }
  // rest neither is nor starts with the separator, so when rule 3 applies the text
  // before the separator holds none and rule 4 splits it into at most one piece.
  if (!rest.empty() && rest.back() == separator && rest.find(separator) == rest.size() - 1) {
    AppendTrimmedPieces(rest.substr(0, rest.size() - 1), separator, &out);
    out.emplace_back();
    return out;
  }
  AppendTrimmedPieces(rest, separator, &out);
  return out;
}

std::vector<int32_t> SplitToInts(const CString& text, char16_t separator) {
  std::vector<int32_t> out;
  ForEachPiece(text.view(), separator, [&](std::u16string_view piece) {
    CString p(piece);
    p.Trim(u" \u3000\r\n");
    if (p.IsEmpty()) return;
    const int32_t value = TextToInt(p);
    if (value != 0 || p == u"0") out.push_back(value);
  });
  return out;
}
