// A row of a text block: a column of characters read top to bottom in vertical text, a line read
// left to right in horizontal text. Its children are segments. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "page/page_element.h"
#include "platform/xml_document.h"
#include "storage/fulltext/hit_list.h"

class CTextRow : public CElementContainer {
 public:
  CTextRow(const CString& number, bool vertical) : m_number(number), m_vertical(vertical) {}

  // The whole text with note brackets and "\r\n" at the end; with selectedOnly only the
  // highlighted characters (a note's in its brackets) and "\r\n" after them, or the empty text
  // when none is highlighted.
  CString GetText(bool selectedOnly) const override;
  // "no" gives the number text, other names as the base.
  CString GetAttribute(const CString& name) const override;
  // The frame pass draws only the separator line before the next row (along the top edge in an
  // "htext" block, the left edge otherwise), none after the block's last row; the segments draw
  // every other pass.
  int32_t Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) override;
  int32_t Accept(CElementVisitor& visitor) override;
  ElementType GetType() const override { return kElementRow; }
  // kArrangePageLayout also stretches the row across its block; kArrangeFlowed lines the segments up on one
  // baseline under the tallest cell, with 10 units below it.
  bool Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) override;
  // The row itself when its number text is the key exactly, else null (the sheet compares the
  // page).
  CPageElement* FindByKey(const CString& page, const CString& key) override;
  CPageElement* HitTest(int32_t x, int32_t y, bool useA) override;

  const CString& GetNumber() const { return m_number; }
  bool IsVertical() const { return m_vertical; }

 private:
  CString m_number;
  bool m_vertical;
};

// The row of a "row" node with its segments; "orvi.pos" children set the source position of the
// segments after them.
std::unique_ptr<CTextRow> CreateTextRow(bool horizontal, const CXmlNode& node, const CHitList& hits);
