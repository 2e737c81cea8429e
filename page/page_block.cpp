/*
 * Builds the blocks of a page from XML nodes, places them in the flowed layout and hands them to
 * visitors. CreatePageBlock picks the class from the node's type, lets CreateTextBlock add the
 * rows of a text block, then fills in the rectangles, id, frame flag and direction. A later
 * Arrange call with kArrangeFlowed writes rectangle B alone, working from the children or from a
 * picture's own size; other kinds go to the base class.
 */
#include "page/page_block.h"

#include <algorithm>
#include <string>

#include "common/xml_access.h"
#include "page/element_visitor.h"
#include "page/page_geometry.h"
#include "page/text_row.h"

namespace {

constexpr int32_t kBlockWidthMargin = 20;

// The text reversed by code point, so surrogate pairs, and the rows' "\r\n", stay whole.
CString ReversedByCodePoint(const CString& text) {
  // Walks from the end and copies one unit at a time, or two when they are a high and low
  // surrogate or "\r\n". "天\r\n地" becomes "地\r\n天". An unpaired surrogate moves alone.
  const std::u16string& units = text.str();
  std::u16string reversed;
  reversed.reserve(units.size());
  for (size_t end = units.size(); end > 0;) {
    size_t start = end - 1;
    const bool pair = start > 0 && units[start] >= 0xDC00 && units[start] <= 0xDFFF && units[start - 1] >= 0xD800 &&
                      units[start - 1] <= 0xDBFF;
    if (pair || (start > 0 && units[start] == u'\n' && units[start - 1] == u'\r')) {
      --start;
    }
    reversed.append(units, start, end - start);
    end = start;
  }
  return CString(std::move(reversed));
}

std::unique_ptr<CPageBlock> CreateTextBlock(const CXmlNode& node, const CHitList& hits) {
  const CString type = node.GetAttribute(u"type");
  std::unique_ptr<CPageBlock> block;
  if (type == u"vtext") {
    block = std::make_unique<CVTextBlock>();
  } else if (type == u"htext") {
    block = std::make_unique<CHTextBlock>();
  } else {
    return nullptr;
  }
  const std::vector<CXmlNode> rows = node.SelectNodes(u"row");
  block->ReserveChildren(static_cast<int32_t>(rows.size()));
  for (const CXmlNode& row : rows) {
    // A true first argument makes the row horizontal.
    block->AddChild(CreateTextRow(type == u"htext", row, hits));
  }
  return block;
}

}  // namespace

int32_t CPageBlock::SetAttribute(const CString& name, const CString& value) {
  if (name == u"type") {
    m_type = value;
  }
  return 1;
}

CString CPageBlock::GetAttribute(const CString& name) const {
  if (name == u"type") {
    return m_type;
  }
  if (name == u"direction") {
    return m_direction;
  }
  return CElementContainer::GetAttribute(name);
}

int32_t CPageBlock::Accept(CElementVisitor& visitor) { return AcceptVisited(visitor.VisitBlock(this), visitor); }

bool CPageBlock::Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) {
  if (kind != kArrangeFlowed) {
    return CElementContainer::Arrange(kind, dx, dy, mode);
  }
  int64_t sum = 0;
  int64_t widest = 0;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    CPageElement* child = GetChild(i);
    // The child goes first because its size is read from the rectangle this call sets; sum then
    // gives the next child's top. Rows 40 and 50 high from dy 50 start at 50 and 90, and the block
    // ends at 140. The sums are 64-bit, so a long stack saturates rather than overflows.
    child->Arrange(kind, dx, SaturateToInt32(dy + sum), mode);
    const RECT& rect = child->GetRect(false);
    sum += int64_t{rect.bottom} - rect.top;
    widest = std::max(widest, int64_t{rect.right} - rect.left);
  }
  // A block without children (a table) takes no room.
  const int64_t width = GetChildCount() > 0 ? widest + kBlockWidthMargin : 0;
  SetRect(dx, dy, SaturateToInt32(dx + width), SaturateToInt32(dy + sum), false);
  return true;
}

CString CTextBlock::GetText(bool selectedOnly) const {
  const CString text = CElementContainer::GetText(selectedOnly);
  // The joined text is reversed as a whole, so the order of the rows turns round too.
  return GetDirection() == u"↓" ? ReversedByCodePoint(text) : text;
}

int32_t CTextBlock::Accept(CElementVisitor& visitor) { return AcceptVisited(visitor.VisitTextBlock(this), visitor); }

int32_t CHTextBlock::Accept(CElementVisitor& visitor) { return AcceptVisited(visitor.VisitHTextBlock(this), visitor); }

int32_t CVTextBlock::Accept(CElementVisitor& visitor) { return AcceptVisited(visitor.VisitVTextBlock(this), visitor); }

int32_t CTableBlock::Accept(CElementVisitor& visitor) { return AcceptVisited(visitor.VisitTableBlock(this), visitor); }

int32_t CImageBlock::Accept(CElementVisitor& visitor) { return AcceptVisited(visitor.VisitImageBlock(this), visitor); }

bool CImageBlock::Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) {
  if (kind != kArrangeFlowed) {
    return CElementContainer::Arrange(kind, dx, dy, mode);
  }
  const RECT& b = GetRect(false);
  // Computed in full before SetRect, since b may refer to the rectangle being replaced. A picture
  // at 10,20,110,70 sent to 50,150 lands at 50,150,150,200.
  const RECT placed = ShiftedRect(b, int64_t{dx} - b.left, int64_t{dy} - b.top);
  SetRect(placed.left, placed.top, placed.right, placed.bottom, false);
  return true;
}

std::unique_ptr<CPageBlock> CreatePageBlock(const CXmlNode& node, const CHitList& hits) {
  const CString type = node.GetAttribute(u"type");
  std::unique_ptr<CPageBlock> block;
  if (type == u"image") {
    block = std::make_unique<CImageBlock>(node.GetAttribute(u"id"));
  } else if (type == u"table") {
    block = std::make_unique<CTableBlock>();
  } else if (type == u"vtext" || type == u"htext") {
    block = CreateTextBlock(node, hits);
  } else {
    return nullptr;
  }
  const RECT box = GetXmlAttrRect(node, u"pos");
  // Both arrangements start from the same box; a picture's flowed placement relies on it for its
  // size.
  block->SetBothRects(box.left, box.top, box.right, box.bottom);
  block->SetId(GetXmlAttrInt(node, u"no"));
  block->SetDrawFrame(GetXmlAttrInt(node, u"ignoreline") != 1);
  block->SetDirection(node.GetAttribute(u"direction"));
  return block;
}
