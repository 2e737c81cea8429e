// The emphasis mark: the small ellipse that the character layouts put beside a column (or under
// a line) where a "note" element refers to a note. A leaf inside segments. User-interface thread
// only.
#pragma once

#include <cstdint>
#include <memory>

#include "page/page_element.h"
#include "platform/xml_document.h"

class CEmphasisMark : public CPageElement {
 public:
  // Both rectangles are set to rect, normalised. The emphasis flag is set when the content holds
  // "orvi.emphersize".
  CEmphasisMark(const CString& content, const RECT& rect);

  // The leaf rule: the dragged rectangle's right and bottom count as inside.
  int32_t SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CSelectionCriteria& criteria) override;
  // The marks pass of arrangement A only (0 otherwise): a filled ellipse, blue while selected,
  // red when emphasised, black otherwise (page/segment_draw.cpp).
  int32_t Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) override;
  // "content" gives the content; other names as the base.
  CString GetAttribute(const CString& name) const override;
  ElementType GetType() const override { return kElementEmphasisMark; }
  // kArrangePageLayout moves rectangle A; kArrangeFlowed stands rectangle B on the baseline like a glyph.
  bool Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) override;

  const CString& GetContent() const { return m_content; }
  bool IsEmphasised() const { return m_emphasis != 0; }

 private:
  CString m_content;
  int32_t m_emphasis;
};

// A new emphasis mark with both rectangles rect and the node's text as its content.
std::unique_ptr<CEmphasisMark> CreateEmphasisMark(const CXmlNode& node, const RECT& rect);
