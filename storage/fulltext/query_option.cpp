#include "storage/fulltext/query_option.h"

#include "common/text_scan.h"

namespace {

// "%[^stop]" from the start of text: the units before the first stop unit, or none when
// that run is empty. *rest receives the text from the stop unit on (or the end).
bool ScanUntil(std::u16string_view text, char16_t stop, std::u16string_view* run, std::u16string_view* rest) {
  const size_t end = text.find(stop);
  const size_t length = end == std::u16string_view::npos ? text.size() : end;
  if (length == 0) return false;
  *run = text.substr(0, length);
  *rest = text.substr(length);
  return true;
}

// "%s": white space skipped, then the run up to the next white space; false when empty.
bool ScanWord(std::u16string_view text, CString* word) {
  size_t i = 0;
  while (i < text.size() && orvi::IsScanSpace(text[i])) ++i;
  size_t end = i;
  while (end < text.size() && !orvi::IsScanSpace(text[end])) ++end;
  if (end == i) return false;
  *word = CString(text.substr(i, end - i));
  return true;
}

bool ScanNumber(std::u16string_view text, int32_t* value) { return orvi::ScanInts(text, u"%d", value, 1) == 1; }

// "%[^,],%d": a run up to a comma, the comma, a number.
bool ScanTextAndNumber(std::u16string_view text, CString* run, int32_t* value) {
  std::u16string_view head;
  std::u16string_view rest;
  if (!ScanUntil(text, u',', &head, &rest) || rest.empty()) return false;
  if (!ScanNumber(rest.substr(1), value)) return false;
  *run = CString(head);
  return true;
}

}  // namespace

CQueryOption ParseQueryOption(std::u16string_view text) {
  if (text.size() >= kMaxQueryOptionLength) return {};
  std::u16string_view nameView;
  std::u16string_view rest;
  if (!ScanUntil(text, u'=', &nameView, &rest) || rest.empty()) return {};
  const CString name(nameView);
  const std::u16string_view value = rest.substr(1);
  CQueryOption option;
  if (name.CompareNoCase(u"fuzzy") == 0 || name.CompareNoCase(u"variant") == 0 || name.CompareNoCase(u"np") == 0) {
    if (!ScanNumber(value, &option.value)) return {};
    option.kind = name.CompareNoCase(u"fuzzy") == 0     ? QueryOptionKind::kFuzzy
                  : name.CompareNoCase(u"variant") == 0 ? QueryOptionKind::kVariant
                                                        : QueryOptionKind::kNoPunctuation;
  } else if (name.CompareNoCase(u"version") == 0) {
    if (!ScanWord(value, &option.text)) return {};
    option.kind = QueryOptionKind::kVersion;
  } else if (name.CompareNoCase(u"field") == 0) {
    if (!ScanTextAndNumber(value, &option.text, &option.value)) {
      if (!ScanWord(value, &option.text)) return {};
      option.value = 1;
    }
    option.kind = QueryOptionKind::kField;
  }
  return option;
}
