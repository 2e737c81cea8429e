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
  // The text; with selectedOnly the empty text unless the glyph is highlighted.
  CString GetText(bool selectedOnly) const override;
  int32_t Accept(CElementVisitor& visitor) override;
  int32_t GetType() const override { return kElementGlyph; }

  // Source position of the character in the book's text.
  int32_t GetPosition() const { return m_position; }
  int32_t GetFlags() const { return m_flags; }

 private:
  CString m_text;
  int32_t m_position;
  int32_t m_flags;
};
