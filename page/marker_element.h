// A bookmark on a page: a leaf of the sheet it belongs to, a 20 × 20 square of page units at the
// bookmark's position, carrying the bookmark's number and note. User-interface thread only.
#pragma once

#include <cstdint>

#include "page/page_element.h"

class CMarkerElement : public CPageElement {
 public:
  // Both rectangles are (x, y, x + 20, y + 20).
  CMarkerElement(int32_t x, int32_t y, const CString& no, const CString& content, int64_t time);

  // The leaf rule: the dragged rectangle's right and bottom count as inside.
  int32_t SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CSelectionCriteria& criteria) override;
  // In the marks pass of arrangement A only (0 otherwise): the page's bookmark picture centred
  // on the marker, white left out, or without one a 10 x 10 square at its top-left corner, red
  // while selected and black otherwise.
  int32_t Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) override;
  // "content" replaces the note; every other name is ignored. Returns 1.
  int32_t SetAttribute(const CString& name, const CString& value) override;
  // "no", "content", and "pageno" (the sheet's page number text); other names as the base.
  CString GetAttribute(const CString& name) const override;
  ElementType GetType() const override { return kElementMarker; }

  int32_t GetX() const { return m_x; }
  int32_t GetY() const { return m_y; }
  const CString& GetNo() const { return m_no; }
  const CString& GetContent() const { return m_content; }
  int64_t GetTime() const { return m_time; }

 private:
  int32_t m_x;
  int32_t m_y;
  CString m_no;
  CString m_content;
  int64_t m_time;
};
