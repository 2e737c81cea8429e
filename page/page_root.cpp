/*
 * Holds the state that belongs to the whole page: the placing of its sheets, the selection, the
 * list of matches, the zoom and the observers. Arrange places the sheets first and then derives
 * the root's own rectangle from theirs. Selection is kept as highlights on the elements, and
 * GetSelection gathers them into a cached list when that list is marked stale. Drags and handle
 * lookups both work from that list.
 */
#include "page/page_root.h"

#include <algorithm>

#include "common/text_split.h"
#include "page/element_visitor.h"
#include "page/page_geometry.h"
#include "page/page_sheet.h"

namespace {

constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 30.0;

constexpr int32_t kArrangePlain = 1;

// Keeps what stands before the first semicolon, trimmed: "text/xml; charset=utf-8" gives
// "text/xml". A value that splits into no parts gives a single space, not an empty string.
CString MainContentType(const CString& contentType) {
  const std::vector<CString> parts = SplitText(contentType, u';');
  if (parts.empty()) {
    return CString(u" ");
  }
  CString main = parts.front();
  main.Trim(u" ");
  return main;
}

// Widened to 64 bits before subtracting, because the difference of two 32-bit coordinates may not
// fit in 32 bits.
int64_t Width(const RECT& rect) { return int64_t{rect.right} - rect.left; }
int64_t Height(const RECT& rect) { return int64_t{rect.bottom} - rect.top; }

// The next offset after a sheet of the given extent: sheets follow each other, or in plain mode
// all start at the origin and the offset covers the largest.
int64_t NextOffset(int64_t offset, int64_t extent, int32_t mode) {
  // For extents 100 and then 300, sheets in a row give 400 plus two gaps, while plain mode gives
  // 300 plus one gap.
  return mode == kArrangePlain ? std::max(offset, extent + kSheetGap) : offset + extent + kSheetGap;
}

}  // namespace

CPageRoot::CPageRoot(const CPageSource& source)
    : m_doi(source.doi),
      m_title(source.title),
      m_contentType(MainContentType(source.contentType)),
      m_connection(source.connection),
      m_pageCount(source.pageCount),
      m_plainMode(source.plainMode) {
  m_images.Init(source.connection, source.doi, source.plainMode);
}

// Every drag through the root starts from an empty selection, so the leaves' Control-extend rule
// only serves drags given to a container directly.
int32_t CPageRoot::SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CSelectionCriteria& criteria) {
  // A copy, not a reference: if GetSelection is called while highlights are being cleared, it may
  // refill the cached vector, which would break the loop below.
  const std::vector<CPageElement*> selected = GetSelection();
  for (CPageElement* element : selected) {
    element->SetHighlight(0);
  }
  const bool useA = criteria.useA;
  CPageElement* first = HitTest(x1, y1, useA);
  CPageElement* second = HitTest(x2, y2, useA);
  // The old selection is already cleared here, so a drag with an end that hits nothing leaves the
  // page without a selection.
  if (first == nullptr || second == nullptr) {
    return 1;
  }
  if (first == second) {
    const RECT& rect = first->GetRect(useA);
    // Within a single element, at least one end of the drag must lie inside its rectangle, or
    // nothing is selected.
    if (RectContainsPoint(rect, x1, y1) || RectContainsPoint(rect, x2, y2)) {
      first->SetHighlight(1);
    }
  } else if (CompareDocumentOrder(first, second) <= 0) {
    // SelectRange is given the earlier element first, so dragging backwards selects the same range
    // as dragging forwards.
    SelectRange(first, second);
  } else {
    SelectRange(second, first);
  }
  return 1;
}

int32_t CPageRoot::Accept(CElementVisitor& visitor) { return AcceptVisited(visitor.VisitRoot(this), visitor); }

// The page layout runs along x in the A rectangles, the flowed one down y in the others. Each
// sheet is arranged before its rectangle is read, since its size moves the next one. With sheets
// 100 and 200 wide, the second sits at 0, the first at 200 plus a gap. Sums are kept in 64 bits
// and saturated when handed over as coordinates.
bool CPageRoot::Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) {
  if (kind == kArrangePageLayout) {
    // The book reads right to left: the last sheet sits at the origin.
    int64_t offset = 0;
    int64_t tallest = 0;
    for (int32_t i = GetChildCount(); i-- > 0;) {
      CPageElement* sheet = GetChild(i);
      sheet->Arrange(kind, mode == kArrangePlain ? 0 : SaturateToInt32(offset), 0, mode);
      const RECT& rect = sheet->GetRect(true);
      offset = NextOffset(offset, Width(rect), mode);
      tallest = std::max(tallest, Height(rect));
    }
    // The offset already ends with a gap after the last sheet placed, so only the height needs one
    // added.
    SetRect(0, 0, SaturateToInt32(offset), SaturateToInt32(tallest + kSheetGap), true);
    return true;
  }
  if (kind == kArrangeFlowed) {
    int64_t y = 0;
    int64_t widest = 0;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
      CPageElement* sheet = GetChild(i);
      // Plain mode puts every sheet at the origin here too, inside the root's rectangle.
      sheet->Arrange(kind, dx, mode == kArrangePlain ? 0 : SaturateToInt32(y), mode);
      const RECT& rect = sheet->GetRect(false);
      y = NextOffset(y, Height(rect), mode);
      widest = std::max(widest, Width(rect));
    }
    SetRect(0, 0, SaturateToInt32(widest + kSheetGap), SaturateToInt32(y), false);
    return true;
  }
  return CElementContainer::Arrange(kind, dx, dy, mode);
}

void CPageRoot::SetZoom(double zoom) {
  // A zoom out of range is ignored, not clamped, and the old one stays. NaN fails both comparisons
  // and is ignored too.
  if (zoom >= kMinZoom && zoom <= kMaxZoom) {
    m_zoom = zoom;
  }
}

void CPageRoot::Notify(int32_t event, CPageElement* element, int32_t value) {
  m_observers.Notify(event, CPageEvent{element, 0, value});
}

// The reference points to the cache itself, and its contents change when a later call finds the
// list stale.
const std::vector<CPageElement*>& CPageRoot::GetSelection() {
  if (m_selectionStale) {
    m_selection = CollectHighlighted(this);
    m_selectionStale = false;
  }
  return m_selection;
}

CPageElement* CPageRoot::GetSingleSelected() {
  const std::vector<CPageElement*>& selection = GetSelection();
  return selection.size() == 1 ? selection.front() : nullptr;
}

// An element is listed once and keeps its first count; a repeat with another count changes
// nothing.
void CPageRoot::AddMatch(CPageElement* element, int32_t count) {
  if (element == nullptr || count <= 0) {
    return;
  }
  const bool known = std::any_of(m_matches.begin(), m_matches.end(),
                                 [element](const CMatchEntry& entry) { return entry.element == element; });
  if (!known) {
    m_matches.push_back(CMatchEntry{element, count});
  }
}

// Moves the current match and returns it. A null answer leaves the position alone: with three
// matches and the last one current, kNext gives null and kPrevious still goes to the second. The
// pointer leads into m_matches, so it must not be kept across an AddMatch that may grow the
// vector.
const CMatchEntry* CPageRoot::GetMatch(MatchOperation operation) {
  const int32_t count = GetMatchCount();
  int32_t index = 0;
  switch (operation) {
    case MatchOperation::kPrevious:
      if (m_currentMatch <= 0 || m_currentMatch >= count) {
        return nullptr;
      }
      index = m_currentMatch - 1;
      break;
    case MatchOperation::kNext:
      if (m_currentMatch < 0 || m_currentMatch >= count - 1) {
        return nullptr;
      }
      index = m_currentMatch + 1;
      break;
    case MatchOperation::kFirst:
    case MatchOperation::kLast:
      if (count == 0) {
        return nullptr;
      }
      index = operation == MatchOperation::kFirst ? 0 : count - 1;
      break;
    case MatchOperation::kCurrent:
      if (m_currentMatch < 0 || m_currentMatch >= count) {
        return nullptr;
      }
      index = m_currentMatch;
      break;
    default: return nullptr;
  }
  m_currentMatch = index;
  return &m_matches[static_cast<size_t>(index)];
}

CPageSheet* CPageRoot::FindSheetByPageNo(const CString& pageNo) const {
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    CPageElement* child = GetChild(i);
    // The type test must come first, as it is what makes the cast below valid.
    if (child->GetType() == kElementSheet && child->GetAttribute(u"pageno") == pageNo) {
      return static_cast<CPageSheet*>(child);
    }
  }
  return nullptr;
}

HandleCode CPageRoot::GetHandleCodeAt(int32_t x, int32_t y, ElementType type, bool useA) {
  CPageElement* single = GetSingleSelected();
  const bool singleOfType = single != nullptr && single->GetType() == type;
  if (type == kElementBlock) {
    return singleOfType ? single->GetEdgeCode(x, y, useA) : kHandleNone;
  }
  if (type == kElementRow) {
    const HandleCode code = singleOfType ? single->GetEdgeCode(x, y, useA) : kHandleNone;
    // A row answers only for its left and right edges; every other code becomes kHandleNone.
    return code == kEdgeRight || code == kEdgeLeft ? code : kHandleNone;
  }
  // The point is passed as a rectangle with equal corners, to count the elements of this type
  // under it.
  const size_t under = CollectElementsInRect(this, x, y, x, y, type, useA).size();
  if (!singleOfType) {
    return under > 0 ? kHandleOther : kHandleNone;
  }
  if (type == kElementGlyph) {
    // Edges are tried before the inside test, which would otherwise hide an edge that lies within
    // the glyph's rectangle.
    const HandleCode code = single->GetEdgeCode(x, y, useA);
    if (code != kHandleNone) {
      return code;
    }
  }
  if (RectContainsPoint(single->GetRect(useA), x, y)) {
    return kHandleInside;
  }
  // The point is outside the selected element here, so another one counts only if it is the sole
  // element there; two or more give kHandleNone.
  return under == 1 ? kHandleOther : kHandleNone;
}
