#include "storage/fulltext/tagged_text_reader.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string_view>

#include "common/punctuation.h"
#include "common/text_split.h"
#include "common/unit_search.h"
#include "platform/utf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using std::literals::operator""sv;

namespace {

constexpr size_t kNone = std::u16string_view::npos;

// Finds the ">" after each "<" of one text. Searches resume where the last one ended, so a
// text full of "<" with no ">" is still scanned once in all.
class CTagEnds {
 public:
  explicit CTagEnds(std::u16string_view text) : m_text(text) {}

  // The offset of the first ">" after at, or kNone. Calls must not go backwards.
  size_t CloseAfter(size_t at) {
    if (m_close != kNone && m_close > at) return m_close;
    if (m_exhausted) return kNone;
    m_close = FindUnit(m_text, u'>', at + 1);
    m_exhausted = m_close == kNone;
    return m_close;
  }

 private:
  std::u16string_view m_text;
  size_t m_close = kNone;
  bool m_exhausted = false;
};

struct CTagAt {
  std::u16string_view name;  // within the text; empty when no ">" closes the tag
  size_t next;               // where the walk goes on
};

// A unit that Read turns into its own code when punctuation is kept: not a tag's "<", not a
// line break or tab, not half of a surrogate pair. Most units are CJK characters, told apart by
// the first compare.
inline bool IsPlainKeptUnit(char16_t unit) {
  if (unit > u'<') return unit < 0xD800 || unit >= 0xE000;
  return unit != u'<' && unit != u'\r' && unit != u'\n' && unit != u'\t';
}

// The end of the run of units IsPlainKeptUnit takes that begins at from: the first unit at or
// after from that it refuses, or the text's end. Eight units at a time while all eight lie
// above "<" and outside the surrogates, as the CJK text between tags does.
size_t PlainRunEnd(std::u16string_view text, size_t from) {
  const size_t n = text.size();
  const char16_t* data = text.data();
  size_t i = from;
#if defined(__SSE2__)
  // Unsigned compares as signed ones of the units with their top bit flipped.
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i lessThanAbove = _mm_set1_epi16(static_cast<short>(u'<' ^ 0x8000));
  const __m128i surrogateStart = _mm_set1_epi16(static_cast<short>(0xD800));
  const __m128i surrogateSpan = _mm_set1_epi16(static_cast<short>(0x0800 ^ 0x8000));
  for (; i + 8 <= n; i += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i above = _mm_cmpgt_epi16(_mm_xor_si128(block, flip), lessThanAbove);
    const __m128i surrogate =
        _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(block, surrogateStart), flip), surrogateSpan);
    if (_mm_movemask_epi8(_mm_andnot_si128(surrogate, above)) != 0xFFFF) break;
  }
#endif
  while (i < n && IsPlainKeptUnit(data[i])) ++i;
  return i;
}

// The tag at text[at], a "<".
CTagAt ReadTag(std::u16string_view text, size_t at, CTagEnds* ends) {
  const size_t close = ends->CloseAfter(at);
  if (close != kNone) {
    std::u16string_view name = text.substr(at + 1, close - at - 1);
    if (name.ends_with(u'/')) name.remove_suffix(1);
    return {name, close + 1};
  }
  // No ">": skip the "<" and the unit after it, or the whole pair when that unit begins one.
  size_t next = at + 2;
  if (next < text.size() && orvi::IsHighSurrogateUnit(text[at + 1]) && orvi::IsLowSurrogateUnit(text[next])) ++next;
  return {{}, std::min(next, text.size())};
}

// The name a mark is made for: cut at its first blank unless that is its first unit; the
// collation-note element counts as a note.
std::u16string_view MarkName(std::u16string_view name) {
  const size_t blank = name.find(u' ');
  const std::u16string_view cut = blank > 0 ? name.substr(0, blank) : name;
  if (cut == u"校勘记"sv) return u"注文"sv;
  if (cut == u"/校勘记"sv) return u"/注文"sv;
  return cut;
}

// The value of the first attribute "no" of a page break's attribute text, without its quotes
// (its first and last unit), trimmed; empty when there is none.
CString PageNumberOf(CString attributes) {
  attributes.Replace(u'\r', u' ');
  attributes.Replace(u'\n', u' ');
  attributes.Replace(u'\t', u' ');
  for (const CString& attribute : SplitText(attributes, u' ')) {
    CString name;
    CString value;
    SplitAtFirst(attribute, CString(u"="), &name, &value);
    if (name != CString(u"no")) continue;
    CString number = value.GetLength() >= 2 ? value.Mid(1, value.GetLength() - 2) : CString();
    number.Trim();
    return number;
  }
  return CString();
}

}  // namespace

bool CTaggedTextReader::SetSkippedTags(const std::vector<CString>& names) {
  m_skippedTags = names;
  m_skip = !m_skippedTags.empty();
  m_skippedLengths = 0;
  m_longSkippedTag = false;
  for (const CString& name : m_skippedTags) {
    const size_t length = static_cast<size_t>(name.GetLength());
    if (length >= 64) {
      m_longSkippedTag = true;
    } else {
      m_skippedLengths |= uint64_t{1} << length;
    }
  }
  return m_skip;
}

bool CTaggedTextReader::IsSkippedTag(std::u16string_view name) const {
  if (name.starts_with(u'/')) name.remove_prefix(1);
  // Most names have no skipped name's length.
  if (name.size() >= 64 ? !m_longSkippedTag : ((m_skippedLengths >> name.size()) & 1) == 0) return false;
  return std::any_of(m_skippedTags.begin(), m_skippedTags.end(),
                     [&](const CString& skipped) { return skipped.view() == name; });
}

CString CTaggedTextReader::TagName(std::u16string_view text) {
  if (!text.starts_with(u'<')) return CString();
  CTagEnds ends(text);
  return CString(ReadTag(text, 0, &ends).name);
}

int32_t CTaggedTextReader::TagId(std::u16string_view name) {
  if (m_table->GetGeneration() != m_cachedGeneration) {
    for (CachedName& cached : m_cachedNames) cached.id = 0;
    m_cachedGeneration = m_table->GetGeneration();
  }
  const size_t hash =
      name.empty() ? 0 : name.size() * 7 + name.front() + 3u * name.back() + 5u * name[name.size() / 2];
  // A name sits in the first free slot from its hash on, and slots are emptied all at once: so
  // the search stops at a free one, and a text's dozen names never push one another out.
  for (size_t probe = 0; probe < kCacheProbes; ++probe) {
    CachedName& cached = m_cachedNames[(hash + probe) % kCachedNames];
    if (cached.id == 0) return LookUpTagId(name, &cached);
    if (SameUnits(cached.name, name)) return cached.id;
  }
  return LookUpTagId(name, &m_cachedNames[hash % kCachedNames]);
}

int32_t CTaggedTextReader::LookUpTagId(std::u16string_view name, CachedName* slot) {
  // Only a name Lookup finds keeps its id: an end tag added as a name of its own gets another id
  // once its start tag's name is added.
  const int32_t found = m_table->Lookup(name);
  if (found < 0) return m_table->Add(name);
  slot->name.assign(name);
  slot->id = found;
  return found;
}

void CTaggedTextReader::Read(CIndexableText* out, std::u16string_view text, PunctuationMode mode, bool map) {
  out->Clear();
  // Offsets are 32-bit: a longer text is read up to that bound.
  text = text.substr(0, std::min<size_t>(text.size(), INT32_MAX));
  out->codes.reserve(text.size());
  out->tagMarks.reserve(text.size() / 3);
  CTagEnds ends(text);
  const size_t n = text.size();
  size_t i = 0;
  size_t runStart = kNone;
  auto codeCount = [&] { return static_cast<int32_t>(out->codes.size()); };
  auto addPair = [&] {
    if (map) out->positionMap.AddPair(codeCount(), static_cast<int32_t>(i));
  };
  auto closeRun = [&] {
    if (runStart == kNone) return;
    out->textRuns.push_back({0, static_cast<int32_t>(runStart), static_cast<int32_t>(i - runStart)});
    runStart = kNone;
  };
  while (i < n) {
    const char16_t c = text[i];
    if (c == u'<') {
      closeRun();
      const CTagAt tag = ReadTag(text, i, &ends);
      if (!tag.name.empty() && !(m_skip && IsSkippedTag(tag.name)) && m_table) {
        const int32_t id = TagId(MarkName(tag.name));
        if (id > 0) out->tagMarks.push_back({codeCount(), -id});
      }
      i = tag.next;
      addPair();
      continue;
    }
    if (runStart == kNone) runStart = i;
    // Nearly every unit is a plain character: a run of them is copied at once.
    const bool keep = mode == PunctuationMode::kKeep;
    if (IsPlainKeptUnit(c) && (keep || !IsPunctuation(c))) {
      size_t end = i + 1;
      if (keep) {
        end = PlainRunEnd(text, end);
      } else {
        while (end < n && IsPlainKeptUnit(text[end]) && !IsPunctuation(text[end])) ++end;
      }
      // Widened in a plain loop, which the compiler vectorizes; the range insert does not.
      const size_t count = out->codes.size();
      out->codes.resize(count + (end - i));
      int32_t* to = out->codes.data() + count;
      for (size_t k = i; k < end; ++k) *to++ = text[k];
      i = end;
      continue;
    }
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
      i += 2;
      addPair();
    } else if (c == u'\r' || c == u'\n' || c == u'\t') {
      ++i;
      addPair();
    } else if (orvi::IsHighSurrogateUnit(c) && i + 1 < n && orvi::IsLowSurrogateUnit(text[i + 1])) {
      out->supplementaryOffsets.push_back(static_cast<int32_t>(i));
      out->codes.push_back(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      i += 2;
      addPair();
    } else if (mode != PunctuationMode::kKeep && IsPunctuation(c)) {
      if (mode == PunctuationMode::kAny) out->codes.push_back(0);
      ++i;
      addPair();
    } else {
      out->codes.push_back(c);
      ++i;
    }
  }
  closeRun();
}

void CTaggedTextReader::ListPageBreaks(std::vector<CPageBreak>* out, std::u16string_view text, int32_t* counter) {
  CTagEnds ends(text);
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'<') {
      ++i;
      continue;
    }
    const CTagAt tag = ReadTag(text, i, &ends);
    if (tag.name.starts_with(u"pb ")) {
      CPageBreak entry;
      entry.pageNumber = PageNumberOf(CString(tag.name.substr(3)));
      entry.sourceOffset = static_cast<int32_t>(std::min<size_t>(i, INT32_MAX));
      entry.sequence = (*counter)++;
      out->push_back(std::move(entry));
    }
    i = tag.next;
  }
}
