#include "page/glyph_element.h"

#include "page/element_visitor.h"
#include "page/page_geometry.h"

CGlyphElement::CGlyphElement(const CString& text, int32_t flags, const RECT& rect, int32_t position)
    : m_text(text), m_position(position), m_flags(flags) {
  SetBothRects(rect.left, rect.top, rect.right, rect.bottom);
}

int32_t CGlyphElement::SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CPageTool& tool) {
  return SelectByDraggedRect(x1, y1, x2, y2, tool, 1);
}

CString CGlyphElement::GetText(bool selectedOnly) const {
  if (selectedOnly && GetHighlight() == 0) {
    return CString();
  }
  return m_emendation.IsEmpty() ? m_text : m_emendation;
}

bool CGlyphElement::Arrange(int32_t kind, int32_t dx, int32_t dy, int32_t mode) {
  if (kind != kArrangeFlowed) {
    return CPageElement::Arrange(kind, dx, dy, mode);
  }
  const RECT& b = GetRect(false);
  const RECT placed = ShiftedRect(b, int64_t{dx} - b.left, int64_t{dy} - b.bottom);
  SetRect(placed.left, placed.top, placed.right, placed.bottom, false);
  return true;
}

int32_t CGlyphElement::SetMark(const CString& /*source*/, const CString& value) {
  if (value == u"<，>") {
    m_mark = u"，";
  } else if (value == u"<。>") {
    m_mark = u"。";
  } else {
    m_emendation = value;
  }
  return 0;
}

int32_t CGlyphElement::ClearMark() {
  if (!m_emendation.IsEmpty()) {
    m_emendation.Empty();
  } else {
    m_mark.Empty();
  }
  return 1;
}

int32_t CGlyphElement::Accept(CElementVisitor& visitor) { return visitor.VisitGlyph(this); }
