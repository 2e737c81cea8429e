// CTextPair: the running text of a paragraph as the index-text converters sort it, main text
// ("big") and commentary ("small"), each perhaps read downwards (reversed).
// Used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A text that grows at both ends: appended pieces go behind all the text, prepended ones in
// front of it. Costs are linear in the text added, however the two kinds of call alternate.
// Each piece may say where in the markup it was copied from, so that a converter can map its
// output back (ForEachStretch).
class CTwoEndedText {
 public:
  // The source of a piece the converter wrote itself instead of copying it from the markup.
  static constexpr int32_t kNoSource = -1;
  // A stretch of the text: copied unit for unit from the markup at source, or written by the
  // converter (kNoSource).
  struct Stretch {
    std::u16string_view text;
    int32_t source = kNoSource;
  };

  void Append(std::u16string_view text, int32_t source = kNoSource);
  // Puts text, written by the converter, in front of everything.
  void Prepend(std::u16string_view text);
  // Puts the characters of text (MarkupCharacterLength: a surrogate pair or a reference stays
  // whole) in reverse order in front of everything. With a source, each character becomes a
  // stretch of its own, copied from source plus its offset in text.
  void PrependReversed(std::u16string_view text, int32_t source = kNoSource);
  void Append(const CTwoEndedText& other);
  void Clear();
  // UTF-16 units held.
  int32_t GetLength() const { return static_cast<int32_t>(m_front.size() + m_back.size()); }
  // Calls visit(const Stretch&) with the stretches of the text in order; their concatenation
  // is the text. Neighbouring pieces that continue one another may come as one stretch.
  template <typename Visit>
  void ForEachStretch(Visit&& visit) const {
    for (size_t k = m_frontStarts.size(); k-- > 0;) {
      const size_t end = k + 1 < m_frontStarts.size() ? m_frontStarts[k + 1].offset : m_front.size();
      visit(StretchAt(m_front, m_frontStarts[k], end));
    }
    for (size_t k = 0; k < m_backStarts.size(); ++k) {
      const size_t end = k + 1 < m_backStarts.size() ? m_backStarts[k + 1].offset : m_back.size();
      visit(StretchAt(m_back, m_backStarts[k], end));
    }
  }

 private:
  // Where a piece starts in its buffer, and its source.
  struct Start {
    size_t offset = 0;
    int32_t source = kNoSource;
  };
  static Stretch StretchAt(const std::u16string& buffer, const Start& start, size_t end) {
    return {std::u16string_view(buffer).substr(start.offset, end - start.offset), start.source};
  }

  // Prepended pieces in the order they came, each starting at its entry of m_frontStarts;
  // the text shows them last first.
  std::u16string m_front;
  std::vector<Start> m_frontStarts;
  // Appended pieces in order; a piece that continues the one before shares its entry.
  std::u16string m_back;
  std::vector<Start> m_backStarts;
};

class CTextPair {
 public:
  // While reversed, added text is reversed by character (CTwoEndedText::PrependReversed) and
  // put in front of what is there.
  void SetReversed(bool reversed) { m_reversed = reversed; }
  bool IsReversed() const { return m_reversed; }
  int32_t GetBigLength() const { return m_big.GetLength(); }
  int32_t GetSmallLength() const { return m_small.GetLength(); }

  // Adds text copied from the markup at source (CTwoEndedText::kNoSource when it was not).
  void AddBig(std::u16string_view text, int32_t source = CTwoEndedText::kNoSource) { Add(&m_big, text, source); }
  void AddSmall(std::u16string_view text, int32_t source = CTwoEndedText::kNoSource) { Add(&m_small, text, source); }
  // When there is small text, "<br />" after it (in front of it while reversed).
  void BreakSmall();
  // Appends other's big text to this big text and its small text to this small text.
  void Append(const CTextPair& other);
  // Empties both texts; the reversed flag stays.
  void Reset();
  // Appends to *out "<big>" big "</big>" when there is big text, then "<small>" small
  // "</small>" when there is small text or no big text (an empty pair gives "<small></small>").
  void Render(std::u16string* out) const;

  const CTwoEndedText& GetBig() const { return m_big; }
  const CTwoEndedText& GetSmall() const { return m_small; }

 private:
  void Add(CTwoEndedText* side, std::u16string_view text, int32_t source) const;

  bool m_reversed = false;
  CTwoEndedText m_big;
  CTwoEndedText m_small;
};

// True when an "sb" with the attribute text sbAttributes switches running text to main text (its
// "type" is "B"); any other "sb" switches it to commentary.
bool SbSwitchesToBig(std::u16string_view sbAttributes);

// The start tag a converter writes for an element it keeps: "<" name " " attributes ">", with the
// attribute text as the markup holds it.
std::u16string StartTagText(std::u16string_view name, std::u16string_view attributes);

// At a "bb" with the attribute text bbAttributes: current is appended to finished and emptied,
// and reads downwards from now on exactly when the "bb"'s "direction" is "↓".
void StartRunAtBb(std::u16string_view bbAttributes, CTextPair* finished, CTextPair* current);
