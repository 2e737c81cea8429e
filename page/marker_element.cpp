#include "page/marker_element.h"

#include "page/page_geometry.h"

namespace {

constexpr int32_t kMarkerSize = 20;

}  // namespace

CMarkerElement::CMarkerElement(int32_t x, int32_t y, const CString& no, const CString& content, int64_t time)
    : m_x(x), m_y(y), m_no(no), m_content(content), m_time(time) {
  SetBothRects(x, y, SaturateToInt32(int64_t{x} + kMarkerSize), SaturateToInt32(int64_t{y} + kMarkerSize));
}

int32_t CMarkerElement::SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CPageTool& tool) {
  return SelectByDraggedRect(x1, y1, x2, y2, tool, 1);
}

int32_t CMarkerElement::SetAttribute(const CString& name, const CString& value) {
  if (name == u"content") {
    m_content = value;
  }
  return 1;
}

CString CMarkerElement::GetAttribute(const CString& name) const {
  if (name == u"no") {
    return m_no;
  }
  if (name == u"content") {
    return m_content;
  }
  if (name == u"pageno") {
    return GetParent() != nullptr ? GetParent()->GetAttribute(name) : CString();
  }
  return CPageElement::GetAttribute(name);
}
