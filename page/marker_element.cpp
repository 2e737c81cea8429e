/*
 * Implements a bookmark as a page element with a fixed square in page units, drawn as a picture
 * or, failing that, a small coloured square. Draw takes the picture from the page root each time,
 * so the marker owns none.
 */
#include "page/marker_element.h"

#include "page/draw_support.h"
#include "page/page_geometry.h"
#include "page/page_root.h"
#include "platform/gui/device_context.h"

namespace {

constexpr int32_t kMarkerSize = 20;
constexpr int32_t kSquareSize = 10;

}  // namespace

CMarkerElement::CMarkerElement(int32_t x, int32_t y, const CString& no, const CString& content, int64_t time)
    : m_x(x), m_y(y), m_no(no), m_content(content), m_time(time) {
  // Near the top of the int32 range the far edges saturate, so the square gets smaller instead of
  // wrapping round.
  SetBothRects(x, y, SaturateToInt32(int64_t{x} + kMarkerSize), SaturateToInt32(int64_t{y} + kMarkerSize));
}

int32_t CMarkerElement::SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                     const CSelectionCriteria& criteria) {
  return SelectByDraggedRect(x1, y1, x2, y2, criteria, 1);
}

int32_t CMarkerElement::Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) {
  if (pass != kPassMarks || !DrawsArrangementA(flags)) {
    return 0;
  }
  // Outside the clip the result is still 1; 0 is kept for a pass or arrangement the marker does
  // not draw in.
  if (!RectsIntersect(GetRect(true), clip)) {
    return 1;
  }
  const RECT s = ScaleRect(GetRect(true));
  const CPageRoot* root = GetPageRoot();
  CBitmap* picture = root != nullptr ? root->GetBookmarkPicture() : nullptr;
  if (picture == nullptr || picture->IsNull()) {
    // The 10 is added after scaling, so the square keeps its size on screen at any zoom.
    dc->FillSolidRect(RECT{s.left, s.top, s.left + kSquareSize, s.top + kSquareSize},
                      GetHighlight() != 0 ? kColorRed : kColorBlack);
    return 1;
  }
  const int32_t w = picture->GetWidth();
  const int32_t h = picture->GetHeight();
  CDC memory;
  memory.CreateCompatibleDC(dc);
  if (memory.SelectObject(picture) != nullptr) {
    // The picture keeps its own size: with a scaled rectangle from 200 to 240 and a width of 16,
    // it starts at 220 - 8 = 212. The sum is taken in 64 bits so that it cannot overflow.
    dc->TransparentBlt(static_cast<int32_t>((int64_t{s.left} + s.right) / 2 - w / 2),
                       static_cast<int32_t>((int64_t{s.top} + s.bottom) / 2 - h / 2), w, h, &memory, 0, 0, w, h,
                       kColorWhite);
  }
  return 1;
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
  // The number is asked of the parent each time; a marker with no parent gives an empty text.
  if (name == u"pageno") {
    return GetParent() != nullptr ? GetParent()->GetAttribute(name) : CString();
  }
  return CPageElement::GetAttribute(name);
}
