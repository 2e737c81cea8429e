/*
 * Builds a row of segments from its XML node and then answers for it: its text, its place in
 * either arrangement, and the element under a point. CreateTextRow fills in the children and gives
 * both arrangements the same box; Arrange later changes one of them, the page layout working on A
 * and the flowed layout on B. Text and hits are gathered by asking the segments, with the row
 * adding note brackets, line ends and a fallback for points that no segment contains.
 */
#include "page/text_row.h"

#include <algorithm>

#include "common/xml_access.h"
#include "page/element_visitor.h"
#include "page/page_geometry.h"
#include "page/segment_layout.h"

namespace {

constexpr int32_t kRowBottomGap = 10;

const char16_t kNoteOpen[] = u"〖";
const char16_t kNoteClose[] = u"〗";

// Segments of kind "B" are body text, all others notes.
bool IsBodyType(const CString& type) { return type == u"B"; }

}  // namespace

CString CTextRow::GetText(bool selectedOnly) const {
  if (selectedOnly) {
    // A selection over several rows keeps their line breaks, as the page shows them.
    const CString selected = CElementContainer::GetText(true);
    // An empty selection must stay empty, or each untouched row would add a blank line to the
    // copied text.
    return selected.IsEmpty() ? selected : selected + u"\r\n";
  }
  if (GetChildCount() == 0) {
    return u"\r\n";
  }
  CString previousType = GetChild(0)->GetAttribute(u"type");
  CString text = IsBodyType(previousType) ? CString() : CString(kNoteOpen);
  // Brackets are written only where body text and notes meet, so neighbouring notes of different
  // types share one pair. Types B, N, M, B with texts a, b, c, d give "a〖bc〗d" and the line end.
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    const CPageElement* child = GetChild(i);
    const CString type = child->GetAttribute(u"type");
    if (type != previousType) {
      if (IsBodyType(type)) {
        text += kNoteClose;
      } else if (IsBodyType(previousType)) {
        text += kNoteOpen;
      }
    }
    text += child->GetText(false);
    previousType = type;
  }
  // A row ending in a note has no later body segment to close the bracket.
  if (!IsBodyType(previousType)) {
    text += kNoteClose;
  }
  text += u"\r\n";
  return text;
}

CString CTextRow::GetAttribute(const CString& name) const {
  return name == u"no" ? m_number : CElementContainer::GetAttribute(name);
}

int32_t CTextRow::Accept(CElementVisitor& visitor) { return AcceptVisited(visitor.VisitRow(this), visitor); }

bool CTextRow::Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) {
  if (kind == kArrangePageLayout) {
    // The base arranges first, and the row's rectangle is read only afterwards. Only the row is
    // then stretched, along its reading direction: a vertical row keeps its left and right and
    // takes the block's top and bottom.
    CElementContainer::Arrange(kind, dx, dy, mode);
    if (const CPageElement* block = GetParent()) {
      const RECT& own = GetRect(true);
      const RECT& across = block->GetRect(true);
      if (m_vertical) {
        SetRect(own.left, across.top, own.right, across.bottom, true);
      } else {
        SetRect(across.left, own.top, across.right, own.bottom, true);
      }
    }
    return true;
  }
  if (kind == kArrangeFlowed) {
    // The tallest cell has to be known before any segment is placed, since all of them share the
    // baseline. With dy = 100 and cells 30 and 50 high, the baseline is 150 and the row ends at
    // 160.
    int64_t tallest = 0;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
      if (GetChild(i)->GetType() != kElementSegment) {
        continue;
      }
      const auto* segment = static_cast<const CElementContainer*>(GetChild(i));
      for (int32_t j = 0; j < segment->GetChildCount(); ++j) {
        const RECT& cell = segment->GetChild(j)->GetRect(false);
        tallest = std::max(tallest, int64_t{cell.bottom} - cell.top);
      }
    }
    const int32_t baseline = SaturateToInt32(dy + tallest);
    int64_t sum = 0;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
      CPageElement* segment = GetChild(i);
      segment->Arrange(kind, SaturateToInt32(dx + sum), baseline, mode);
      // The width is read after the segment is arranged, because the next segment starts where
      // this one now ends.
      const RECT& rect = segment->GetRect(false);
      sum += int64_t{rect.right} - rect.left;
    }
    SetRect(dx, dy, SaturateToInt32(dx + sum), SaturateToInt32(int64_t{baseline} + kRowBottomGap), false);
    return true;
  }
  return CElementContainer::Arrange(kind, dx, dy, mode);
}

CPageElement* CTextRow::FindByKey(const CString& /*page*/, const CString& key) {
  return m_number == key ? this : nullptr;
}

// Children are tried last to first, so the later of two overlapping ones wins. If none contains
// the point, the last child whose top is above y takes it, whatever x is. A point above the first
// child goes to that child; one exactly level with its top, with no child starting higher, gives
// the row itself.
CPageElement* CTextRow::HitTest(int32_t x, int32_t y, bool useA) {
  for (int32_t i = GetChildCount(); i-- > 0;) {
    if (RectContainsPoint(GetChild(i)->GetRect(useA), x, y)) {
      return GetChild(i)->HitTest(x, y, useA);
    }
  }
  for (int32_t i = GetChildCount(); i-- > 0;) {
    if (GetChild(i)->GetRect(useA).top < y) {
      return GetChild(i)->HitTest(x, y, useA);
    }
  }
  if (GetChildCount() == 0) {
    return this;
  }
  CPageElement* first = GetChild(0);
  return y < first->GetRect(useA).top ? first->HitTest(x, y, useA) : this;
}

std::unique_ptr<CTextRow> CreateTextRow(bool horizontal, const CXmlNode& node, const CHitList& hits) {
  auto row = std::make_unique<CTextRow>(node.GetAttribute(u"no"), !horizontal);
  const std::vector<CXmlNode> children = node.GetChildNodes();
  row->ReserveChildren(static_cast<int32_t>(children.size()));
  // One counter serves the whole row: it starts at 0, is lent to each segment in document order,
  // and is overwritten by an "orvi.pos" element, so the order of the nodes matters.
  int32_t running = 0;
  for (const CXmlNode& child : children) {
    if (child.GetType() != XmlNodeType::kElement) {
      continue;
    }
    const CString name = child.GetName();
    if (name == u"segment") {
      row->AddChild(CreateTextSegment(horizontal, child, &running, hits));
    } else if (name == u"orvi.pos") {
      running = GetXmlAttrInt(child, u"n");
    }
  }
  const RECT box = GetXmlAttrRect(node, u"pos");
  row->SetBothRects(box.left, box.top, box.right, box.bottom);
  return row;
}
