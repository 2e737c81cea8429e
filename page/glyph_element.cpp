#include "page/glyph_element.h"

#include "page/element_visitor.h"

CGlyphElement::CGlyphElement(const CString& text, int32_t flags, const RECT& rect, int32_t position)
    : m_text(text), m_position(position), m_flags(flags) {
  SetBothRects(rect.left, rect.top, rect.right, rect.bottom);
}

int32_t CGlyphElement::SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CPageTool& tool) {
  return SelectByDraggedRect(x1, y1, x2, y2, tool, 1);
}

CString CGlyphElement::GetText(bool selectedOnly) const {
  return selectedOnly && GetHighlight() == 0 ? CString() : m_text;
}

int32_t CGlyphElement::Accept(CElementVisitor& visitor) { return visitor.VisitGlyph(this); }
