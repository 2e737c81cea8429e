// CTextPair: the running text of a paragraph as the index-text converters sort it, main text
// ("big") and commentary ("small"), each perhaps read downwards (reversed).
// Used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/uni_string.h"

// A text that grows at both ends: appended pieces go behind all the text, prepended ones in
// front of it. Costs are linear in the text added, however the two kinds of call alternate.
class CTwoEndedText {
 public:
  void Append(std::u16string_view text) { m_back.append(text); }
  // Puts text in front of everything.
  void Prepend(std::u16string_view text);
  // Puts the characters of text in reverse order in front of everything. A character is a
  // surrogate pair, an entity or character reference ("&amp;", "&#x4E00;", at most 32 units)
  // or any other single unit, so that no pair or reference is broken.
  void PrependReversed(std::u16string_view text);
  void Append(const CTwoEndedText& other);
  void Clear();
  // UTF-16 units held.
  int32_t GetLength() const { return static_cast<int32_t>(m_front.size() + m_back.size()); }
  // Calls visit with the stretches of the text in order; their concatenation is the text.
  template <typename Visit>
  void ForEachStretch(Visit&& visit) const {
    for (size_t k = m_frontStarts.size(); k-- > 0;) {
      const size_t end = k + 1 < m_frontStarts.size() ? m_frontStarts[k + 1] : m_front.size();
      visit(std::u16string_view(m_front).substr(m_frontStarts[k], end - m_frontStarts[k]));
    }
    if (!m_back.empty()) visit(std::u16string_view(m_back));
  }

 private:
  // Prepended pieces in the order they came, each starting at its entry of m_frontStarts;
  // the text shows them last first.
  std::u16string m_front;
  std::vector<size_t> m_frontStarts;
  std::u16string m_back;
};

class CTextPair {
 public:
  // While reversed, added text is reversed by character (CTwoEndedText::PrependReversed) and
  // put in front of what is there.
  void SetReversed(bool reversed) { m_reversed = reversed; }
  int32_t GetBigLength() const { return m_big.GetLength(); }
  int32_t GetSmallLength() const { return m_small.GetLength(); }

  void AddBig(std::u16string_view text) { Add(&m_big, text); }
  void AddSmall(std::u16string_view text) { Add(&m_small, text); }
  // When there is small text, "<br />" after it (in front of it while reversed).
  void BreakSmall();
  // Appends other's big text to this big text and its small text to this small text.
  void Append(const CTextPair& other);
  // Empties both texts; the reversed flag stays.
  void Reset();
  // Appends to *out "<big>" big "</big>" when there is big text, then "<small>" small
  // "</small>" when there is small text or no big text (an empty pair gives "<small></small>").
  // Throws CNewException as CUniString::Append.
  void Render(CUniString* out) const;

 private:
  void Add(CTwoEndedText* side, std::u16string_view text) const;

  bool m_reversed = false;
  CTwoEndedText m_big;
  CTwoEndedText m_small;
};
