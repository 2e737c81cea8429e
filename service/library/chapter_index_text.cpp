#include "service/library/chapter_index_text.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/punctuation.h"
#include "common/unit_search.h"
#include "service/library/chapter_types.h"
#include "service/library/index_text_converter.h"
#include "service/library/mapped_converter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using std::literals::operator""sv;

namespace {

// Room for units units, kept on the thread for its capacity: the text without punctuation is
// written there and copied out at its own length, with no fill of a buffer as long as the input.
char16_t* ScratchUnits(size_t units) {
  thread_local std::vector<char16_t> scratch;
  if (scratch.size() < units) scratch.resize(units);
  return scratch.data();
}

// Converters A and B cut a tag's attribute text at its first ">", and E writes tags without
// attributes, so a tag runs from "<" to the next ">"; text never holds a "<" of its own. The
// text is written over *out.
void DropPunctuationOutsideTags(std::u16string_view text, CString* out) {
  char16_t* const kept = ScratchUnits(text.size());
  char16_t* end = kept;
  bool inTag = false;
  for (const char16_t unit : text) {
    if (unit == u'<') inTag = true;
    if (inTag || !IsPunctuation(unit)) *end++ = unit;
    if (unit == u'>') inTag = false;
  }
  out->Assign(std::u16string_view(kept, static_cast<size_t>(end - kept)));
}

enum class RunTag { kOther, kRunStart, kBigEnd, kSmallEnd, kBreak };

// What a tag of the converted text means to the runs; told by its length first, as most tags
// are none of these.
RunTag RunTagOf(std::u16string_view tag) {
  switch (tag.size()) {
    case 5: return SameUnits(tag, u"<big>"sv) ? RunTag::kRunStart : RunTag::kOther;
    case 6:
      if (SameUnits(tag, u"</big>"sv)) return RunTag::kBigEnd;
      return SameUnits(tag, u"<br />"sv) ? RunTag::kBreak : RunTag::kOther;
    case 7: return SameUnits(tag, u"<small>"sv) ? RunTag::kRunStart : RunTag::kOther;
    case 8: return SameUnits(tag, u"</small>"sv) ? RunTag::kSmallEnd : RunTag::kOther;
    default: return RunTag::kOther;
  }
}

// Copies text to out, eight units at a time while eight remain, and returns the end of the copy.
char16_t* CopyUnits(std::u16string_view text, char16_t* out) {
  size_t k = 0;
#if defined(__SSE2__)
  for (; k + 8 <= text.size(); k += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k)));
  }
#endif
  for (; k < text.size(); ++k) out[k] = text[k];
  return out + text.size();
}

// The units from the "<" at data[0] to the first ">" after it, when that lies within the first
// 16 of the size units from data: two blocks compared and copied to out whole, which has room
// for them; the tag's length, or 0 when its ">" lies further (or nothing is done without SSE2).
size_t CopyShortTag(const char16_t* data, size_t size, char16_t* out) {
#if defined(__SSE2__)
  if (size < 16) return 0;
  const __m128i closing = _mm_set1_epi16(static_cast<short>(u'>'));
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 8));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(first, closing))) |
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(second, closing))) << 16;
  if (mask == 0) return 0;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), second);
  return static_cast<size_t>(__builtin_ctz(mask)) / 2 + 1;
#else
  (void)data;
  (void)size;
  (void)out;
  return 0;
#endif
}

// Writes over *text DropPunctuationOutsideTags of converted, the text converter A or B wrote for
// markup with punctuation kept, and returns true, when that is the text it writes when it drops
// punctuation itself; false, with *text as it was, when it may not be, and the converter must
// run again. The converter tells empty runs from
// others by the text it keeps: a run of punctuation alone is rendered, and breaks the commentary
// with "<br />", only while punctuation is kept. So every "<big>" run, every "<small>" run that
// is not empty and the unit before every "<br />" must be text that is not punctuation. A
// downward run reverses a reference ("&amp;") whole, which its punctuation units would not be
// once dropped: a text with such a run (readDownwards) is never derived. One pass checks and
// drops.
bool DropPunctuationLikeTheConverter(bool readDownwards, std::u16string_view converted, CString* text) {
  if (readDownwards) return false;
  char16_t* const kept = ScratchUnits(converted.size());
  char16_t* out = kept;
  bool runHasText = false;  // a unit that is not punctuation since the run's start tag
  bool runIsEmpty = true;
  bool afterTextUnit = false;  // the unit before is such a unit
  const char16_t* const data = converted.data();
  for (size_t i = 0; i < converted.size();) {
    if (data[i] != u'<') {
      // The text up to the next tag; what it kept tells whether the run has text.
      const size_t textEnd = std::min(FindUnit(converted, u'<', i), converted.size());
      const char16_t* const from = out;
      for (; i < textEnd; ++i) {
        *out = data[i];
        out += IsPunctuation(data[i]) ? 0 : 1;
      }
      afterTextUnit = !IsPunctuation(data[i - 1]);
      runHasText |= out != from;
      runIsEmpty = false;
      continue;
    }
    // out lies no further than i, so the short tag's two blocks fit.
    std::u16string_view tag(data + i, CopyShortTag(data + i, converted.size() - i, out));
    if (tag.empty()) {
      const size_t close = FindUnit(converted, u'>', i);
      if (close == std::u16string_view::npos) return false;
      tag = converted.substr(i, close + 1 - i);
      CopyUnits(tag, out);
    }
    out += tag.size();
    i += tag.size();
    switch (RunTagOf(tag)) {
      case RunTag::kRunStart:
        runHasText = false;
        runIsEmpty = true;
        break;
      case RunTag::kBigEnd:
        if (!runHasText) return false;
        break;
      case RunTag::kSmallEnd:
        if (!runIsEmpty && !runHasText) return false;
        break;
      case RunTag::kBreak:
        if (!afterTextUnit) return false;
        runIsEmpty = false;
        break;
      case RunTag::kOther: break;
    }
    afterTextUnit = false;
  }
  text->Assign(std::u16string_view(kept, static_cast<size_t>(out - kept)));
  return true;
}

// The texts of a converter that drops punctuation as told: converted once, and the text without
// punctuation derived from it where that gives the same text.
template <void (*Convert)(std::u16string_view, IndexPunctuation, CString*, bool*)>
void ConvertOnce(std::u16string_view markup, CChapterIndexTexts* texts) {
  bool readDownwards = false;
  Convert(markup, IndexPunctuation::kKeep, &texts->index, &readDownwards);
  if (!DropPunctuationLikeTheConverter(readDownwards, texts->index.view(), &texts->indexNp)) {
    Convert(markup, IndexPunctuation::kDrop, &texts->indexNp, nullptr);
  }
}

}  // namespace

void ConvertChapterToIndexTexts(const CString& mimeType, std::u16string_view markup, CChapterIndexTexts* texts) {
  const std::u16string_view type = mimeType.view();
  if (type == kDocumentType) return ConvertOnce<ConvertToIndexTextA>(markup, texts);
  if (type == kDocument3Type || type == kDocument4Type) return ConvertOnce<ConvertToIndexTextB>(markup, texts);
  if (type == kWordMarkedType || type == kWordMarkedImageType) {
    texts->index = ConvertMappedE(markup).text;
    DropPunctuationOutsideTags(texts->index.view(), &texts->indexNp);
    return;
  }
  texts->index.Empty();
  texts->indexNp.Empty();
}
