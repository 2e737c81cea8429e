// One character cell of a page: the leaf that the segment layouts create, one per character,
// picture cell or composed character. It keeps the character as the page XML gave it, an
// emendation the reader may put in its place, a reading mark beside it and the flags that say
// how it is drawn. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "page/marker_page.h"
#include "page/page_element.h"

// Character type codes (the "type" of a "char" element), combined by addition where groupings
// nest; kCharMatch is added while the glyph lies in a full-text match.
constexpr int32_t kCharPlain = 1;
constexpr int32_t kCharImage = 2;
constexpr int32_t kCharMatch = 4;
constexpr int32_t kCharRotate90 = 16;
constexpr int32_t kCharRotate180 = 32;
constexpr int32_t kCharRotate270 = 64;
constexpr int32_t kCharBoundCircle = 256;
constexpr int32_t kCharBoundSquare = 512;
constexpr int32_t kCharBoundSix = 1024;
constexpr int32_t kCharReflect90 = 4096;
constexpr int32_t kCharReflect180 = 8192;
constexpr int32_t kCharComposite = 0x10000;
constexpr int32_t kCharDecorator = 0x20000;

// Sides of the main character at which a decorator's component sits (GetBoxSides).
constexpr int32_t kSideLeft = 1;
constexpr int32_t kSideTop = 2;
constexpr int32_t kSideRight = 4;
constexpr int32_t kSideBottom = 8;

class CGlyphElement : public CPageElement {
 public:
  // Both rectangles are set to rect, normalised; emendation and mark start empty.
  CGlyphElement(const CString& text, int32_t flags, const RECT& rect, int32_t position,
                const CString& value = CString(), const CString& pictureName = CString());

  // The leaf rule: the dragged rectangle's right and bottom count as inside.
  int32_t SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CSelectionCriteria& criteria) override;
  // The character pass only (0 otherwise): the cell in the colours of its state, its content by
  // its flags (picture, decorated, composite, turned, punctuation placed in the cell), the
  // reading mark beside it and a bound frame (page/glyph_draw.cpp).
  int32_t Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) override;
  // The emendation when there is one, else the text; with selectedOnly the empty text unless the
  // glyph is highlighted.
  CString GetText(bool selectedOnly) const override;
  // "rst" keeps only the first character of the value (a surrogate pair stays whole); other names
  // are ignored. Returns 1.
  int32_t SetAttribute(const CString& name, const CString& value) override;
  // "rst" the text, "emendation" the emendation, "decorator" the flags in decimal; other names as
  // the base.
  CString GetAttribute(const CString& name) const override;
  int32_t Accept(CElementVisitor& visitor) override;
  ElementType GetType() const override { return kElementGlyph; }
  // kArrangePageLayout moves rectangle A; kArrangeFlowed stands rectangle B on the baseline: its left edge at dx,
  // its bottom at dy; other kinds do nothing.
  bool Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) override;

  // "<，>" and "<。>" become the reading mark beside the character, any other value the
  // emendation; source is not kept. Returns 0.
  int32_t SetMark(const CString& source, const CString& value);
  // Clears the emendation, or the reading mark when there is no emendation. Returns 1.
  int32_t ClearMark();
  // Clears the emendation of that kind only. Returns 1.
  int32_t ClearEmendation(EmendationKind kind);
  const CString& GetEmendation() const { return m_emendation; }
  const CString& GetMark() const { return m_mark; }

  // The character as the page XML gave it (empty for a picture cell).
  const CString& GetSourceText() const { return m_text; }
  // The text of the enclosing "decorator": the components of a decorated character.
  const CString& GetValue() const { return m_value; }
  const CString& GetPictureName() const { return m_pictureName; }
  // Source position of the character in the book's text.
  int32_t GetPosition() const { return m_position; }
  int32_t GetFlags() const { return m_flags; }
  bool SetFlags(int32_t flags) {
    m_flags = flags;
    return true;
  }
  // A picture cell without an emendation: drawn as its picture. The match flag does not count,
  // so a picture inside a full-text match stays a picture.
  bool IsPictureCell() const { return (m_flags & ~kCharMatch) == kCharImage && m_emendation.IsEmpty(); }
  // The "pageno" of the sheet the glyph is on; empty outside a sheet.
  CString GetPageNo();
  // The 1-based index of the glyph's row in its parent; 0 without a row or a row without parent.
  int32_t GetRowNo();

 private:
  CString m_text;
  CString m_emendation;
  CString m_mark;
  CString m_value;
  CString m_pictureName;
  int32_t m_position;
  int32_t m_flags;
};

// The arrangement of leaves that stand on a baseline: kArrangeFlowed moves rectangle B so that its left
// edge is at dx and its bottom at dy, keeping its size; other kinds as the base. Returns true.
bool ArrangeLeafOnBaseline(CPageElement* element, ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode);

// The character type code of a "char" element's "type"; kCharPlain for any other keyword.
int32_t ParseCharType(const CString& keyword);
// The table's entry for the unit when the table exists, the unit lies in 0..0xFFFF and the entry
// is not 0; otherwise the unit.
int32_t MapChar(const uint16_t* table, int32_t unit);
// The sides (kSideLeft ...) of every box-drawing position character in the text, combined.
int32_t GetBoxSides(const CString& text);
// The text cut before every box-drawing position character: the text before the first one (only
// when not empty), then one piece per position character running to the next one or the end.
// The empty text gives one empty piece.
std::vector<CString> SplitAtBoxChars(const CString& text);
