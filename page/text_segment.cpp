/*
 * Lays out a text segment in two passes that Arrange tells apart by kind. The flowing pass places
 * the children side by side and then derives the segment's rectangle from their sizes; the
 * finishing pass hands the match runs to the page root. CreateTextSegment fills in the box and the
 * attribute texts that GetAttribute later returns.
 */
#include "page/text_segment.h"

#include <algorithm>

#include "common/xml_access.h"
#include "page/element_visitor.h"
#include "page/page_geometry.h"

namespace {

constexpr int32_t kBaselineGap = 5;

}  // namespace

CString CTextSegment::GetAttribute(const CString& name) const {
  if (name == u"type") {
    return m_kind;
  }
  if (name == u"char_pos") {
    return m_pictureBoundaries;
  }
  if (name == u"image_pos") {
    return m_pictureExtent;
  }
  if (name == u"page") {
    return m_pageMark;
  }
  return CElementContainer::GetAttribute(name);
}

CString CTextSegment::GetText(bool selectedOnly) const {
  CString text = CElementContainer::GetText(selectedOnly);
  if (!IsNote()) {
    return text;
  }
  CString bracketed = u"〖" + text + u"〗";
  // An empty note makes just "〖〗", which goes here; the replacement covers the whole string, so an
  // empty pair inside the children's text goes too.
  bracketed.Replace(u"〖〗", u"");
  return bracketed;
}

int32_t CTextSegment::Accept(CElementVisitor& visitor) { return AcceptVisited(visitor.VisitSegment(this), visitor); }

bool CTextSegment::Arrange(int32_t kind, int32_t dx, int32_t dy, int32_t mode) {
  if (kind == kArrangeFlowed) {
    int64_t sum = 0;
    int64_t tallest = 0;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
      CPageElement* child = GetChild(i);
      child->Arrange(kind, SaturateToInt32(dx + sum), dy, mode);
      const RECT& rect = child->GetRect(false);
      const int64_t width = int64_t{rect.right} - rect.left;
      const int64_t height = int64_t{rect.bottom} - rect.top;
      // The advance is the larger side: children of 20 by 30 and 40 by 10 give 30 + 40 = 70. With
      // dx 100 and dy 200 the segment becomes 100, 165, 170, 200, the top being 200 - 30 - 5.
      sum += std::max(width, height);
      tallest = std::max(tallest, height);
    }
    SetRect(dx, SaturateToInt32(dy - tallest - kBaselineGap), SaturateToInt32(dx + sum), dy, false);
    return true;
  }
  if (kind == kArrangeFinish) {
    if (CPageRoot* root = GetPageRoot()) {
      for (const CMatchEntry& entry : m_matches) {
        root->AddMatch(entry.element, entry.count);
      }
    }
    return true;
  }
  return CElementContainer::Arrange(kind, dx, dy, mode);
}

std::unique_ptr<CTextSegment> CreateTextSegment(bool /*horizontal*/, const CXmlNode& node,
                                                int32_t* /*runningPosition*/, const CHitList& /*hits*/) {
  auto segment = std::make_unique<CTextSegment>();
  const RECT box = GetXmlAttrRect(node, u"pos");
  segment->SetBothRects(box.left, box.top, box.right, box.bottom);
  segment->m_maxHeight = GetXmlAttrInt(node, u"max_height");
  segment->m_kind = node.GetAttribute(u"type");
  segment->m_pictureExtent = node.GetAttribute(u"image_pos");
  segment->m_pictureBoundaries = node.GetAttribute(u"char_pos");
  segment->m_pageMark = node.GetAttribute(u"page");
  return segment;
}
