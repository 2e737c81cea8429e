/*
 * Collects main text and commentary in two texts that can grow at either end, and writes them out
 * as markup. CTextPair picks the end by its reversed flag: new text goes behind what is there, or
 * in front of it with its characters turned round. CTwoEndedText never moves old text for this; it
 * keeps one buffer for each end and a list of piece starts, and the reading order is made only
 * when the stretches are visited. The sources stored with the starts let output be traced back to
 * the markup.
 */
#include "service/library/text_pair.h"

#include <algorithm>
#include <string_view>

#include "common/unit_search.h"
#include "service/library/attribute_value.h"
#include "service/library/markup_character.h"

using std::literals::operator""sv;

namespace {

// Writes the characters of text in reverse order into out, which has text.size() units.
void WriteReversed(std::u16string_view text, char16_t* out) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t length = MarkupCharacterLength(text, i);
    // Fills out from its end while text is read from its start: for "ab&amp;" (7 units) a goes to
    // 6, b to 5 and the whole reference to 0, giving "&amp;ba".
    std::copy_n(text.data() + i, length, out + text.size() - i - length);
    i += length;
  }
}

}  // namespace

void CTwoEndedText::Append(std::u16string_view text, int32_t source) {
  if (text.empty()) return;
  if (!m_backStarts.empty()) {
    const Start& last = m_backStarts.back();
    // The length runs from the start of the last entry, so it covers all pieces already merged
    // into it. An entry from source 10 with 3 units is continued by a piece from source 13, while
    // one from source 20 needs its own entry.
    const int64_t lastLength = static_cast<int64_t>(m_back.size() - last.offset);
    const bool continues = last.source == kNoSource ? source == kNoSource
                                                    : source != kNoSource && last.source + lastLength == source;
    if (!continues) m_backStarts.push_back({m_back.size(), source});
  } else {
    m_backStarts.push_back({0, source});
  }
  m_back.append(text);
}

void CTwoEndedText::Prepend(std::u16string_view text) {
  if (text.empty()) return;
  m_frontStarts.push_back({m_front.size(), kNoSource});
  m_front.append(text);
}

void CTwoEndedText::PrependReversed(std::u16string_view text, int32_t source) {
  if (text.empty()) return;
  if (source == kNoSource) {
    // A single entry covers the whole piece, and a stretch is read forwards within itself, so the
    // characters must already be reversed in the buffer.
    const size_t start = m_front.size();
    m_frontStarts.push_back({start, kNoSource});
    m_front.resize(start + text.size());
    WriteReversed(text, m_front.data() + start);
    return;
  }
  // Front pieces show last first, so pushing the characters in order reverses them.
  for (size_t i = 0; i < text.size();) {
    const size_t length = MarkupCharacterLength(text, i);
    // Reversed neighbours no longer follow one another in the markup, so they cannot share an
    // entry. "ab" from source 5 is stored as a (5), b (6) and visited as b (6), a (5).
    m_frontStarts.push_back({m_front.size(), static_cast<int32_t>(source + static_cast<int64_t>(i))});
    m_front.append(text.substr(i, length));
    i += length;
  }
}

void CTwoEndedText::Append(const CTwoEndedText& other) {
  // Goes through the other text in reading order, so its front pieces also land in this back
  // buffer, with their sources kept.
  other.ForEachStretch([this](const Stretch& stretch) { Append(stretch.text, stretch.source); });
}

void CTwoEndedText::Clear() {
  m_front.clear();
  m_frontStarts.clear();
  m_back.clear();
  m_backStarts.clear();
}

void CTextPair::Add(CTwoEndedText* side, std::u16string_view text, int32_t source) const {
  if (m_reversed) {
    side->PrependReversed(text, source);
  } else {
    side->Append(text, source);
  }
}

void CTextPair::BreakSmall() {
  if (m_small.GetLength() == 0) return;
  constexpr std::u16string_view kBreak = u"<br />";
  if (m_reversed) {
    // Prepend keeps the tag as it is; PrependReversed would turn its characters round as well.
    m_small.Prepend(kBreak);
  } else {
    m_small.Append(kBreak);
  }
}

void CTextPair::Append(const CTextPair& other) {
  m_big.Append(other.m_big);
  m_small.Append(other.m_small);
}

void CTextPair::Reset() {
  m_big.Clear();
  m_small.Clear();
}

void CTextPair::Render(std::u16string* out) const {
  auto append = [out](const CTwoEndedText::Stretch& stretch) { out->append(stretch.text); };
  if (m_big.GetLength() > 0) {
    out->append(u"<big>"sv);
    m_big.ForEachStretch(append);
    out->append(u"</big>"sv);
  }
  if (m_small.GetLength() > 0 || m_big.GetLength() == 0) {
    out->append(u"<small>"sv);
    m_small.ForEachStretch(append);
    out->append(u"</small>"sv);
  }
}

void StartRunAtBb(std::u16string_view bbAttributes, CTextPair* finished, CTextPair* current) {
  // The run must be copied before Reset empties it. Reset leaves the reversed flag alone, so the
  // flag is then set anew for the next run, to false for any direction other than the downward
  // one.
  finished->Append(*current);
  current->Reset();
  current->SetReversed(GetAttributeValue(bbAttributes, u"direction"sv).view() == u"↓"sv);
}

bool SbSwitchesToBig(std::u16string_view sbAttributes) {
  // Nearly every main-text milestone is written so; its one attribute needs no reading.
  if (SameUnits(sbAttributes, u"type='B'"sv)) return true;
  return GetAttributeValue(sbAttributes, u"type"sv).view() == u"B"sv;
}

std::u16string StartTagText(std::u16string_view name, std::u16string_view attributes) {
  std::u16string tag;
  // The 3 extra units are for "<", the blank and ">".
  tag.reserve(name.size() + attributes.size() + 3);
  return tag.append(u"<").append(name).append(u" ").append(attributes).append(u">");
}
