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

// Copies the run of units IsPlainKeptUnit takes that begins at from into to, widened, and returns
// its end: the first unit at or after from that it refuses, or the text's end. Eight units at a
// time while all eight lie above "<" and outside the surrogates, as the CJK text between tags does.
size_t CopyPlainRun(std::u16string_view text, size_t from, int32_t* to) {
  const size_t n = text.size();
  const char16_t* data = text.data();
  size_t i = from;
#if defined(__SSE2__)
  // Unsigned compares as signed ones of the units with their top bit flipped.
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i lessThanAbove = _mm_set1_epi16(static_cast<short>(u'<' ^ 0x8000));
  const __m128i surrogateStart = _mm_set1_epi16(static_cast<short>(0xD800));
  const __m128i surrogateSpan = _mm_set1_epi16(static_cast<short>(0x0800 ^ 0x8000));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i above = _mm_cmpgt_epi16(_mm_xor_si128(block, flip), lessThanAbove);
    const __m128i surrogate = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(block, surrogateStart), flip), surrogateSpan);
    if (_mm_movemask_epi8(_mm_andnot_si128(surrogate, above)) != 0xFFFF) break;
    __m128i* out = reinterpret_cast<__m128i*>(to + (i - from));
    _mm_storeu_si128(out, _mm_unpacklo_epi16(block, zero));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(block, zero));
  }
#endif
  for (; i < n && IsPlainKeptUnit(data[i]); ++i) to[i - from] = data[i];
  return i;
}

// The offset of the ">" that closes the tag at text[at], a "<", when at most limit units lie
// between them; kNone otherwise.
size_t ShortTagEnd(std::u16string_view text, size_t at, size_t limit) {
  return FindUnit(text.substr(0, std::min(text.size(), at + 2 + limit)), u'>', at + 1);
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
  for (CachedName& tag : m_cachedTags) tag.id = 0;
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

bool CTaggedTextReader::IsSkippedName(std::u16string_view name) const {
  return std::any_of(m_skippedTags.begin(), m_skippedTags.end(),
                     [&](const CString& skipped) { return skipped.view() == name; });
}

CString CTaggedTextReader::TagName(std::u16string_view text) {
  if (!text.starts_with(u'<')) return CString();
  CTagEnds ends(text);
  return CString(ReadTag(text, 0, &ends).name);
}

// A slot of 64 from a few of the text's units: names and tags of a text differ in them.
size_t CTaggedTextReader::SlotOf(std::u16string_view text) {
  return text.empty() ? 0 : text.size() * 7 + text.front() + 3u * text.back() + 5u * text[text.size() / 2];
}

void CTaggedTextReader::ClearCaches() {
  for (CachedName& cached : m_cachedNames) cached.id = 0;
  for (CachedName& tag : m_cachedTags) tag.id = 0;
  if (m_table) m_cachedGeneration = m_table->GetGeneration();
}

int32_t CTaggedTextReader::TagId(std::u16string_view name, bool* stable) {
  const size_t hash = SlotOf(name);
  // A name sits in the first free slot from its hash on, and slots are emptied all at once: so
  // the search stops at a free one, and a text's dozen names never push one another out.
  for (size_t probe = 0; probe < kCacheProbes; ++probe) {
    CachedName& cached = m_cachedNames[(hash + probe) % kCachedNames];
    if (cached.id == 0) return LookUpTagId(name, &cached, stable);
    if (cached.Holds(name)) return cached.id;
  }
  return LookUpTagId(name, &m_cachedNames[hash % kCachedNames], stable);
}

int32_t CTaggedTextReader::LookUpTagId(std::u16string_view name, CachedName* slot, bool* stable) {
  // Only a name Lookup finds keeps its id: an end tag added as a name of its own gets another id
  // once its start tag's name is added.
  const int32_t found = m_table->Lookup(name);
  if (found < 0) {
    *stable = false;
    return m_table->Add(name);
  }
  if (name.size() <= kCachedNameUnits) slot->Keep(name, found);
  return found;
}

int32_t CTaggedTextReader::MarkIdOf(std::u16string_view name, bool* stable) {
  if (name.empty() || (m_skip && IsSkippedTag(name)) || !m_table) return 0;
  const int32_t id = TagId(MarkName(name), stable);
  return id > 0 ? id : 0;
}

bool CTaggedTextReader::FindKnownTag(std::u16string_view tag, int32_t* id, CachedName** slot) {
  const size_t hash = SlotOf(tag);
  for (size_t probe = 0; probe < kCacheProbes; ++probe) {
    CachedName& cached = m_cachedTags[(hash + probe) % kCachedNames];
    if (cached.id == 0) {
      *slot = &cached;
      return false;
    }
    if (cached.Holds(tag)) {
      *id = cached.id - 1;
      *slot = &cached;
      return true;
    }
  }
  *slot = &m_cachedTags[hash % kCachedNames];
  return false;
}

bool CTaggedTextReader::FindAndLinkTag(CachedName* previous, std::u16string_view tag, int32_t* id, CachedName** slot) {
  const bool found = FindKnownTag(tag, id, slot);
  if (previous) previous->next = static_cast<uint8_t>(*slot - m_cachedTags.data());
  return found;
}

void CTaggedTextReader::Read(CIndexableText* out, std::u16string_view text, PunctuationMode mode, bool map) {
  out->Clear();
  // Ids kept from before the table was emptied are no longer its ids.
  if (m_table && m_table->GetGeneration() != m_cachedGeneration) ClearCaches();
  // Offsets are 32-bit: a longer text is read up to that bound.
  text = text.substr(0, std::min<size_t>(text.size(), INT32_MAX));
  const size_t n = text.size();
  // No unit gives more than one code: the codes are written in place and cut to their count at
  // the end.
  out->codes.resize(n);
  int32_t* const codes = out->codes.data();
  size_t count = 0;
  out->tagMarks.reserve(n / 3);
  CTagEnds ends(text);
  size_t i = 0;
  size_t runStart = kNone;
  CachedName* previousTag = m_lastTagSlot < kCachedNames ? &m_cachedTags[m_lastTagSlot] : nullptr;
  CachedName* foreseenTag = ForeseenAfter(previousTag);
  auto codeCount = [&] { return static_cast<int32_t>(count); };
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
      // A short tag met before as it stands gives the same mark: its name, the skip list and
      // its id are not looked at again.
      int32_t id = 0;
      CachedName* slot = nullptr;
      size_t close = kNone;
      if (IsForeseenTagAt(previousTag, foreseenTag, text, i)) {
        id = foreseenTag->id - 1;
        slot = foreseenTag;
        i += foreseenTag->length + 2;
      } else if ((close = ShortTagEnd(text, i, kCachedNameUnits)) != kNone &&
                 FindAndLinkTag(previousTag, text.substr(i + 1, close - i - 1), &id, &slot)) {
        i = close + 1;
      } else {
        const std::u16string_view tag = close == kNone ? std::u16string_view() : text.substr(i + 1, close - i - 1);
        const CTagAt read = ReadTag(text, i, &ends);
        bool stable = true;
        id = MarkIdOf(read.name, &stable);
        // Kept one up, so that a tag that gives no mark still fills its slot.
        if (slot && stable) {
          slot->Keep(tag, id + 1);
        } else {
          slot = nullptr;
        }
        i = read.next;
      }
      previousTag = slot;
      foreseenTag = ForeseenAfter(previousTag);
      if (id > 0) out->tagMarks.push_back({codeCount(), -id});
      addPair();
      continue;
    }
    if (runStart == kNone) runStart = i;
    // Nearly every unit is a plain character: a run of them is copied at once.
    const bool keep = mode == PunctuationMode::kKeep;
    if (IsPlainKeptUnit(c) && (keep || !IsPunctuation(c))) {
      if (keep) {
        const size_t end = CopyPlainRun(text, i, codes + count);
        count += end - i;
        i = end;
      } else {
        for (; i < n && IsPlainKeptUnit(text[i]) && !IsPunctuation(text[i]); ++i) codes[count++] = text[i];
      }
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
      codes[count++] = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      i += 2;
      addPair();
    } else if (mode != PunctuationMode::kKeep && IsPunctuation(c)) {
      if (mode == PunctuationMode::kAny) codes[count++] = 0;
      ++i;
      addPair();
    } else {
      codes[count++] = c;
      ++i;
    }
  }
  closeRun();
  out->codes.resize(count);
  m_lastTagSlot = previousTag ? static_cast<size_t>(previousTag - m_cachedTags.data()) : kCachedNames;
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
