#include "service/library/text_pair.h"

#include <algorithm>

#include "platform/utf.h"

namespace {

constexpr size_t kLongestReference = 32;

bool IsReferenceUnit(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') ||
         unit == u'#' || unit == u'_' || unit == u'.' || unit == u'-' || unit == u':';
}

// The units of the character that starts at i.
size_t CharacterLength(std::u16string_view text, size_t i) {
  if (orvi::IsHighSurrogateUnit(text[i]) && i + 1 < text.size() && orvi::IsLowSurrogateUnit(text[i + 1])) return 2;
  if (text[i] == u'&') {
    const size_t limit = std::min(text.size(), i + kLongestReference);
    size_t k = i + 1;
    while (k < limit && IsReferenceUnit(text[k])) ++k;
    if (k > i + 1 && k < limit && text[k] == u';') return k + 1 - i;
  }
  return 1;
}

// Writes the characters of text in reverse order into out, which has text.size() units.
void WriteReversed(std::u16string_view text, char16_t* out) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t length = CharacterLength(text, i);
    std::copy_n(text.data() + i, length, out + text.size() - i - length);
    i += length;
  }
}

}  // namespace

void CTwoEndedText::Prepend(std::u16string_view text) {
  if (text.empty()) return;
  m_frontStarts.push_back(m_front.size());
  m_front.append(text);
}

void CTwoEndedText::PrependReversed(std::u16string_view text) {
  if (text.empty()) return;
  const size_t start = m_front.size();
  m_frontStarts.push_back(start);
  m_front.resize(start + text.size());
  WriteReversed(text, m_front.data() + start);
}

void CTwoEndedText::Append(const CTwoEndedText& other) {
  other.ForEachStretch([this](std::u16string_view stretch) { m_back.append(stretch); });
}

void CTwoEndedText::Clear() {
  m_front.clear();
  m_frontStarts.clear();
  m_back.clear();
}

void CTextPair::Add(CTwoEndedText* side, std::u16string_view text) const {
  if (m_reversed) {
    side->PrependReversed(text);
  } else {
    side->Append(text);
  }
}

void CTextPair::BreakSmall() {
  if (m_small.GetLength() == 0) return;
  constexpr std::u16string_view kBreak = u"<br />";
  if (m_reversed) {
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

void CTextPair::Render(CUniString* out) const {
  auto append = [out](std::u16string_view stretch) { out->Append(stretch); };
  if (m_big.GetLength() > 0) {
    out->Append(u"<big>");
    m_big.ForEachStretch(append);
    out->Append(u"</big>");
  }
  if (m_small.GetLength() > 0 || m_big.GetLength() == 0) {
    out->Append(u"<small>");
    m_small.ForEachStretch(append);
    out->Append(u"</small>");
  }
}
