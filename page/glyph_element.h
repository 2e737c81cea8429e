// One character cell of a page: the leaf that the segment layouts create, one per character,
// picture cell or composed character. User-interface thread only.
#pragma once

#include <cstdint>

#include "page/page_element.h"

class CGlyphElement : public CPageElement {
 public:
  // Both rectangles are set to rect, normalised.
  CGlyphElement(const CString& text, int32_t flags, const RECT& rect, int32_t position);

  // The leaf rule: the dragged rectangle's right and bottom count as inside.
  int32_t SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CPageTool& tool) override;
  // The emendation when there is one, else the text; with selectedOnly the empty text unless the
  // glyph is highlighted.
  CString GetText(bool selectedOnly) const override;
  int32_t Accept(CElementVisitor& visitor) override;
  int32_t GetType() const override { return kElementGlyph; }
  // Kind 2 stands rectangle B on the baseline: its left edge at dx, its bottom at dy.
  bool Arrange(int32_t kind, int32_t dx, int32_t dy, int32_t mode) override;

  // "<，>" and "<。>" become the reading mark beside the character, any other value the
  // emendation; source is not kept. Returns 0.
  int32_t SetMark(const CString& source, const CString& value);
  // Clears the emendation, or the reading mark when there is no emendation. Returns 1.
  int32_t ClearMark();
  const CString& GetEmendation() const { return m_emendation; }
  const CString& GetMark() const { return m_mark; }

  // Source position of the character in the book's text.
  int32_t GetPosition() const { return m_position; }
  int32_t GetFlags() const { return m_flags; }

 private:
  CString m_text;
  CString m_emendation;
  CString m_mark;
  int32_t m_position;
  int32_t m_flags;
};
