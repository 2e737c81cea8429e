/*
 * Holds what the segment layout puts into a text segment and answers for it afterwards. The layout
 * adds children, match entries and marks while it walks the XML, then calls ApplyHits, which needs
 * the start position and the complete list of children. ApplyHits leaves its result in two places:
 * the match flag on glyphs, which drawing reads, and m_matches, which the finishing Arrange passes
 * to the page root. Match entries point at children by address, so those children must outlive
 * them.
 */
#include "page/segment_element.h"

#include <algorithm>
#include <utility>

#include "page/element_visitor.h"
#include "page/glyph_element.h"
#include "page/page_geometry.h"

CTextSegment::CTextSegment(const RECT& rect, int32_t maxHeight, CSegmentTexts texts)
    : m_maxHeight(maxHeight), m_texts(std::move(texts)) {
  SetBothRects(rect.left, rect.top, rect.right, rect.bottom);
}

CString CTextSegment::GetText(bool selectedOnly) const {
  CString text = CElementContainer::GetText(selectedOnly);
  if (!IsNote()) {
    return text;
  }
  text = u"〖" + text + u"〗";
  // Turns an empty note into no text, also when selectedOnly finds nothing selected. It removes
  // every such empty pair, including one inside the children's own text.
  text.Replace(u"〖〗", u"");
  return text;
}

CString CTextSegment::GetAttribute(const CString& name) const {
  if (name == u"type") {
    return m_texts.kind;
  }
  if (name == u"char_pos") {
    return m_texts.charPos;
  }
  if (name == u"image_pos") {
    return m_texts.imagePos;
  }
  if (name == u"page") {
    return m_texts.pageMark;
  }
  return CElementContainer::GetAttribute(name);
}

int32_t CTextSegment::Accept(CElementVisitor& visitor) { return AcceptVisited(visitor.VisitSegment(this), visitor); }

bool CTextSegment::Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) {
  if (kind == kArrangeFlowed) {
    int64_t sum = 0;
    int64_t tallest = 0;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
      CPageElement* child = GetChild(i);
      const RECT& b = child->GetRect(false);
      // The sizes are taken before the child's Arrange call, which may change the rectangle that b
      // refers to.
      const int64_t height = int64_t{b.bottom} - b.top;
      const int64_t width = int64_t{b.right} - b.left;
      child->Arrange(kind, SaturateToInt32(dx + sum), dy, mode);
      // The step is the larger side, so a child 10 wide and 20 tall moves the next one on by 20.
      sum += std::max(height, width);
      tallest = std::max(tallest, height);
    }
    // With dy 100 and a tallest child of 20 the top becomes 75.
    SetRect(dx, SaturateToInt32(dy - tallest - 5), SaturateToInt32(dx + sum), dy, false);
    return true;
  }
  if (kind == kArrangeFinish) {
    if (CPageElement* sheet = FindAncestor(kElementSheet)) {
      const RECT& a = sheet->GetRect(true);
      for (CMarkLine& line : m_markLines) {
        // The shift is added to the stored rectangle, so this kind must run only once per segment;
        // a second run would move the lines again.
        line.rect = ShiftedRect(line.rect, a.left, a.top);
      }
    }
    if (CPageRoot* root = GetPageRoot()) {
      for (const CMatchEntry& entry : m_matches) {
        root->AddMatch(entry.element, entry.count);
      }
    }
    return true;
  }
  return CElementContainer::Arrange(kind, dx, dy, mode);
}

CPageElement* CTextSegment::HitTest(int32_t x, int32_t y, bool useA) {
  if (GetChildCount() == 0) {
    return this;
  }
  const CPageElement* block = FindAncestor(kElementBlock);
  const bool lines = block != nullptr && block->GetAttribute(u"type") == u"htext";
  // Without an enclosing block the segment counts as a column.
  const bool byY = !lines && useA;
  return HitAlong(byY ? y : x, byY, useA);
}

// Needs at least one child, which HitTest ensures, and children in ascending order along the axis,
// since the ends are judged by the first and last child alone.
CPageElement* CTextSegment::HitAlong(int32_t coordinate, bool byY, bool useA) {
  const auto start = [byY](const RECT& r) { return byY ? r.top : r.left; };
  const auto end = [byY](const RECT& r) { return byY ? r.bottom : r.right; };
  CPageElement* first = GetChild(0);
  CPageElement* last = GetChild(GetChildCount() - 1);
  if (coordinate <= start(first->GetRect(useA))) {
    return first;
  }
  if (coordinate >= end(last->GetRect(useA))) {
    return last;
  }
  // Both edges count as inside and the search runs backwards, so on a shared edge the later child
  // wins: cells 0 to 10 and 10 to 20 give the second for 10.
  for (int32_t i = GetChildCount(); i-- > 0;) {
    const RECT& r = GetChild(i)->GetRect(useA);
    if (start(r) <= coordinate && coordinate <= end(r)) {
      return GetChild(i);
    }
  }
  return this;
}

std::vector<int32_t> CTextSegment::CollectSelectedPositions() {
  std::vector<int32_t> positions;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    CPageElement* child = GetChild(i);
    // The type test must come before the cast, as emphasis marks are children too.
    if (child->GetType() == kElementGlyph && child->GetHighlight() != 0) {
      positions.push_back(static_cast<CGlyphElement*>(child)->GetPosition());
    }
  }
  return positions;
}

void CTextSegment::SetStartPosition(int32_t position) {
  // A negative value leaves the position unset, so a later one can still take its place.
  if (m_startPosition < 0) {
    m_startPosition = position;
  }
}

void CTextSegment::AddMatchEntry(CPageElement* first, int32_t count) {
  // A "match" element that produced no children arrives with count 0 and is dropped here.
  if (first == nullptr || count <= 0) {
    return;
  }
  for (CMatchEntry& entry : m_matches) {
    if (entry.element == first) {
      entry.count = std::max(entry.count, count);
      return;
    }
  }
  m_matches.push_back(CMatchEntry{first, count});
}

// Needs one more sum than there are children. With sums 0, 1, 1, 3 child 1 is empty: a start at 1
// gives child 2, an end at 1 gives child 1, and offset 2 falls inside child 2.
int32_t CTextSegment::ChildAtOffset(const std::vector<int32_t>& sums, int32_t offset, bool end) const {
  // sums[i] is the length of the source text before child i; sums.back() the whole length.
  const int32_t count = GetChildCount();
  int32_t onBoundary = -1;
  for (int32_t i = 0; i < count; ++i) {
    if ((end ? sums[i + 1] : sums[i]) == offset) {
      onBoundary = i;  // the last such child: empty cells at a start go to the run before
    }
  }
  if (onBoundary >= 0) {
    return onBoundary;
  }
  // Inside a child of several units (a composite, a surrogate pair): the run takes it whole.
  for (int32_t i = 0; i < count; ++i) {
    if (sums[i] < offset && offset < sums[i + 1]) {
      return i;
    }
  }
  return -1;
}

// With start position 100 and child lengths 1, 1, 2, a hit at 101 of length 2 becomes offsets 1 to
// 3. It begins at child 1 and ends inside child 2, so the entry has count 2.
void CTextSegment::ApplyHits(const CHitList& hits) {
  if (m_startPosition < 0 || hits.empty()) {
    return;
  }
  std::vector<int32_t> sums(static_cast<size_t>(GetChildCount()) + 1, 0);
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    sums[i + 1] = sums[i] + GetChild(i)->GetAttribute(u"rst").GetLength();
  }
  const int64_t s = m_startPosition;
  const int64_t total = sums.back();
  for (const CHit& hit : hits) {
    const int64_t hitEnd = int64_t{hit.pos} + hit.len;
    if (hit.len <= 0 || hitEnd <= s || hit.pos >= s + total) {
      continue;
    }
    // A hit that crosses the segment's edge is cut to the part inside: position 98 and length 5
    // with start 100 give offsets 0 to 3.
    const auto from = static_cast<int32_t>(std::max<int64_t>(hit.pos - s, 0));
    const auto to = static_cast<int32_t>(std::min(hitEnd, s + total) - s);
    const int32_t first = ChildAtOffset(sums, from, false);
    const int32_t last = ChildAtOffset(sums, to, true);
    if (first < 0 || last < first) {
      continue;
    }
    for (int32_t i = first; i <= last; ++i) {
      if (GetChild(i)->GetType() == kElementGlyph) {
        auto* glyph = static_cast<CGlyphElement*>(GetChild(i));
        glyph->SetFlags(glyph->GetFlags() | kCharMatch);
      }
    }
    // The count covers every child in the run, also those that are not glyphs and got no flag.
    AddMatchEntry(GetChild(first), last - first + 1);
  }
}

void CTextSegment::OpenMark(const CString& value, const CString& kind, const RECT& rect) {
  // Replaces a mark that is still open; the earlier one never reaches the mark lines.
  m_openMark = CMarkLine{value, kind, rect};
  m_markOpen = true;
}

void CTextSegment::CloseMark(int32_t bottom) {
  if (!m_markOpen) {
    return;
  }
  // Only the bottom is set here, because the layout opens a mark with top and bottom equal.
  m_openMark.rect.bottom = bottom;
  m_markLines.push_back(m_openMark);
  m_markOpen = false;
}
