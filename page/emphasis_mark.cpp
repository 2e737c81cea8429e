/*
 * Implements a leaf that keeps its content text and an emphasis flag worked out from it once, at
 * construction; selecting and arranging go to helpers.
 */
#include "page/emphasis_mark.h"

#include "page/glyph_element.h"

// Find gives the index of the match, so 0, a match at the very start, also sets the flag.
CEmphasisMark::CEmphasisMark(const CString& content, const RECT& rect)
    : m_content(content), m_emphasis(content.Find(u"orvi.emphersize") >= 0 ? 1 : 0) {
  // Both arrangements start from the same rectangle, and Arrange later moves each separately.
  SetBothRects(rect.left, rect.top, rect.right, rect.bottom);
}

int32_t CEmphasisMark::SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    const CSelectionCriteria& criteria) {
  return SelectByDraggedRect(x1, y1, x2, y2, criteria, 1);
}

CString CEmphasisMark::GetAttribute(const CString& name) const {
  return name == u"content" ? m_content : CPageElement::GetAttribute(name);
}

bool CEmphasisMark::Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) {
  // In the flowed arrangement the segment passes absolute positions, as it does to glyphs.
  return ArrangeLeafOnBaseline(this, kind, dx, dy, mode);
}

std::unique_ptr<CEmphasisMark> CreateEmphasisMark(const CXmlNode& node, const RECT& rect) {
  return std::make_unique<CEmphasisMark>(node.GetText(), rect);
}
