#include "service/library/chapter_index_text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "common/punctuation.h"
#include "common/unit_search.h"
#include "service/library/chapter_types.h"
#include "service/library/index_text_converter.h"
#include "service/library/mapped_converter.h"

using std::literals::operator""sv;

namespace {

// Converters A and B cut a tag's attribute text at its first ">", and E writes tags without
// attributes, so a tag runs from "<" to the next ">"; text never holds a "<" of its own.
CString DropPunctuationOutsideTags(std::u16string_view text) {
  std::u16string kept(text.size(), u'\0');
  char16_t* out = kept.data();
  bool inTag = false;
  for (const char16_t unit : text) {
    if (unit == u'<') inTag = true;
    if (inTag || !IsPunctuation(unit)) *out++ = unit;
    if (unit == u'>') inTag = false;
  }
  kept.resize(static_cast<size_t>(out - kept.data()));
  return CString(std::move(kept));
}

enum class RunTag { kOther, kRunStart, kBigEnd, kSmallEnd, kBreak };

// What a tag of the converted text means to the runs; told by its length first, as most tags
// are none of these.
RunTag RunTagOf(std::u16string_view tag) {
  switch (tag.size()) {
    case 5: return tag == u"<big>"sv ? RunTag::kRunStart : RunTag::kOther;
    case 6: return tag == u"</big>"sv ? RunTag::kBigEnd : tag == u"<br />"sv ? RunTag::kBreak : RunTag::kOther;
    case 7: return tag == u"<small>"sv ? RunTag::kRunStart : RunTag::kOther;
    case 8: return tag == u"</small>"sv ? RunTag::kSmallEnd : RunTag::kOther;
    default: return RunTag::kOther;
  }
}

// DropPunctuationOutsideTags of converted, the text converter A or B wrote for markup with
// punctuation kept, when that is the text it writes when it drops punctuation itself; nullopt
// when it may not be, and the converter must run again. The converter tells empty runs from
// others by the text it keeps: a run of punctuation alone is rendered, and breaks the commentary
// with "<br />", only while punctuation is kept. So every "<big>" run, every "<small>" run that
// is not empty and the unit before every "<br />" must be text that is not punctuation. A
// downward run reverses a reference ("&amp;") whole, which its punctuation units would not be
// once dropped: markup holding "↓" is never derived. One pass checks and drops.
std::optional<CString> DropPunctuationLikeTheConverter(std::u16string_view markup, std::u16string_view converted) {
  if (FindUnit(markup, u'↓') != std::u16string_view::npos) return std::nullopt;
  std::u16string kept(converted.size(), u'\0');
  char16_t* out = kept.data();
  bool runHasText = false;    // a unit that is not punctuation since the run's start tag
  bool runIsEmpty = true;
  bool afterTextUnit = false;  // the unit before is such a unit
  for (size_t i = 0; i < converted.size();) {
    if (converted[i] != u'<') {
      // The text up to the next tag, in one pass; what it kept tells whether the run has text.
      const char16_t* const from = out;
      for (; i < converted.size() && converted[i] != u'<'; ++i) {
        const char16_t unit = converted[i];
        *out = unit;
        out += IsPunctuation(unit) ? 0 : 1;
      }
      afterTextUnit = !IsPunctuation(converted[i - 1]);
      runHasText |= out != from;
      runIsEmpty = false;
      continue;
    }
    const size_t close = FindUnit(converted, u'>', i);
    if (close == std::u16string_view::npos) return std::nullopt;
    const std::u16string_view tag = converted.substr(i, close + 1 - i);
    switch (RunTagOf(tag)) {
      case RunTag::kRunStart:
        runHasText = false;
        runIsEmpty = true;
        break;
      case RunTag::kBigEnd:
        if (!runHasText) return std::nullopt;
        break;
      case RunTag::kSmallEnd:
        if (!runIsEmpty && !runHasText) return std::nullopt;
        break;
      case RunTag::kBreak:
        if (!afterTextUnit) return std::nullopt;
        runIsEmpty = false;
        break;
      case RunTag::kOther: break;
    }
    out = std::copy(tag.begin(), tag.end(), out);
    afterTextUnit = false;
    i = close + 1;
  }
  kept.resize(static_cast<size_t>(out - kept.data()));
  return CString(std::move(kept));
}

// The texts of a converter that drops punctuation as told: converted once, and the text without
// punctuation derived from it where that gives the same text.
template <CString (*Convert)(std::u16string_view, IndexPunctuation)>
CChapterIndexTexts ConvertOnce(std::u16string_view markup) {
  CString text = Convert(markup, IndexPunctuation::kKeep);
  std::optional<CString> withoutPunctuation = DropPunctuationLikeTheConverter(markup, text.view());
  if (!withoutPunctuation) withoutPunctuation = Convert(markup, IndexPunctuation::kDrop);
  return {std::move(text), std::move(*withoutPunctuation)};
}

}  // namespace

CChapterIndexTexts ConvertChapterToIndexTexts(const CString& mimeType, std::u16string_view markup) {
  if (mimeType == kDocumentType) return ConvertOnce<ConvertToIndexTextA>(markup);
  if (mimeType == kDocument3Type || mimeType == kDocument4Type) return ConvertOnce<ConvertToIndexTextB>(markup);
  if (mimeType == kWordMarkedType || mimeType == kWordMarkedImageType) {
    CString text = ConvertMappedE(markup).text;
    CString withoutPunctuation = DropPunctuationOutsideTags(text.view());
    return {std::move(text), std::move(withoutPunctuation)};
  }
  return {};
}
