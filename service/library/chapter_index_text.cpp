#include "service/library/chapter_index_text.h"

#include <string>

#include "common/punctuation.h"
#include "service/library/chapter_types.h"
#include "service/library/index_text_converter.h"
#include "service/library/mapped_converter.h"

namespace {

// Converter E writes tags without attributes, so a tag runs from "<" to the next ">"; text never
// holds a "<" of its own.
CString DropPunctuationOutsideTags(std::u16string_view text) {
  std::u16string kept;
  kept.reserve(text.size());
  bool inTag = false;
  for (const char16_t unit : text) {
    if (unit == u'<') inTag = true;
    if (inTag || !IsPunctuation(unit)) kept.push_back(unit);
    if (unit == u'>') inTag = false;
  }
  return CString(std::move(kept));
}

}  // namespace

CChapterIndexTexts ConvertChapterToIndexTexts(const CString& mimeType, std::u16string_view markup) {
  if (mimeType == kDocumentType) {
    return {ConvertToIndexTextA(markup), ConvertToIndexTextA(markup, IndexPunctuation::kDrop)};
  }
  if (mimeType == kDocument3Type || mimeType == kDocument4Type) {
    return {ConvertToIndexTextB(markup), ConvertToIndexTextB(markup, IndexPunctuation::kDrop)};
  }
  if (mimeType == kWordMarkedType || mimeType == kWordMarkedImageType) {
    CString text = ConvertMappedE(markup).text;
    CString withoutPunctuation = DropPunctuationOutsideTags(text.view());
    return {std::move(text), std::move(withoutPunctuation)};
  }
  return {};
}
