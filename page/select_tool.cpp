/*
 * Turns presses, moves and releases on the page into a text selection, or into a drag rectangle
 * when an edge or corner is grabbed. The press stores the grab code, the start point and the
 * selection mode in the base tool; moves and the release read them, so the three must come in that
 * order. After a release other than the right button's, the point is also tested against emphasis
 * marks, bookmark markers and page marks, and the view is told by message what was found.
 */
#include "page/select_tool.h"

#include <vector>

#include "common/number_text.h"
#include "common/rect_util.h"
#include "page/element_visitor.h"
#include "page/page_geometry.h"
#include "page/page_root.h"
#include "page/window_messages.h"

namespace {

// The book page mark drawn beside a segment: display units from the segment's top-right corner.
constexpr int32_t kPageMarkWidth = 20;
constexpr int32_t kPageMarkHeight = 30;
// Where a release looks for segments with a page mark: a 2 × 2 square 50 units left of the point.
constexpr int32_t kPageMarkReach = 50;
constexpr int32_t kPageMarkProbe = 2;

// Splits the grab codes in two: these start a selection, the others resize. Press and move both
// ask here, so that they agree on what a drag is.
bool SelectsFromPoint(HandleCode code) { return code == kHandleInside || code == kHandleOther || code == kHandleNone; }

// The cast to a signed 32-bit value makes the widening to a 64-bit LPARAM copy the top bit
// upwards.
LPARAM PointParam(POINT point) { return static_cast<int32_t>(PackToolPoint(point.x, point.y)); }

}  // namespace

int32_t CSelectTool::OnPagePress(UINT keys, int32_t x, int32_t y) {
  CPageRoot* root = GetRoot();
  if (GetButtonState() == kRightDown) {
    CPageTool::OnPagePress(keys, x, y);
    const std::vector<CPageElement*> under = CollectElementsInRect(root, x, y, x, y, GetTargetType(), GetUseA());
    // The first element found decides; if it is not highlighted, the right press goes on and
    // selects like a left one.
    if (!under.empty() && under.front()->GetHighlight() != 0) {
      return 1;
    }
  }
  // A copy of the list, so clearing highlights in the loop below cannot disturb the iteration. The
  // first element's type stands for the whole selection.
  const std::vector<CPageElement*> selected = root->GetSelection();
  if (!selected.empty() && selected.front()->GetType() != GetTargetType()) {
    for (CPageElement* element : selected) {
      element->SetHighlight(0);
    }
  }
  SetSelectionMode((keys & MK_CONTROL) != 0 ? SelectionMode::kExtend : SelectionMode::kReplace);
  CPageTool::OnPagePress(keys, x, y);
  SetGrabCode(root->GetHandleCodeAt(x, y, GetTargetType(), GetUseA()));
  if (SelectsFromPoint(GetGrabCode())) {
    // Start and end are the same point, so a click without a move selects what lies under it.
    SetDragStart(POINT{x, y});
    SetDragEnd(POINT{x, y});
    root->SelectInRect(x, y, x, y, GetSelectionCriteria());
  }
  return 1;
}

int32_t CSelectTool::OnPageMove(UINT keys, int32_t x, int32_t y) {
  if (GetButtonState() == kRightDown) {
    return 1;
  }
  // Invalidates the old rectangle before it changes; the call at the end does the same for the new
  // one. Without this one the old outline could stay on the screen.
  InvalidateDragRect();
  CPageTool::OnPageMove(keys, x, y);
  if (SelectsFromPoint(GetGrabCode())) {
    SetDragEnd(POINT{x, y});
    const POINT start = GetDragStart();
    // The whole stretch from the press point is passed each time, not just the last step.
    GetRoot()->SelectInRect(start.x, start.y, x, y, GetSelectionCriteria());
  } else {
    SetDragRect(ResizedRect(GetGrabCode(), x, y));
  }
  InvalidateDragRect();
  return 1;
}

int32_t CSelectTool::OnPageRelease(UINT keys, int32_t x, int32_t y, ReleaseButton button) {
  CPageRoot* root = GetRoot();
  if (button == kReleaseRight) {
    const POINT client = ToClient(x, y);
    // Posted rather than sent, so the view handles it later; the count of selected elements is
    // taken now.
    Post(kMsgContextMenu, PackToolPoint(client.x, client.y), static_cast<LPARAM>(root->GetSelection().size()));
    return CPageTool::OnPageRelease(keys, x, y, button);
  }
  if (GetGrabCode() == kHandleNone) {
    SetDragEnd(POINT{x, y});
    const POINT start = GetDragStart();
    root->SelectInRect(start.x, start.y, x, y, GetSelectionCriteria());
  }
  SetDragRect(ResizedRect(GetGrabCode(), x, y));
  InvalidateDragRect();
  CPageTool::OnPageRelease(keys, x, y, button);
  // Control therefore holds for one drag only.
  SetSelectionMode(SelectionMode::kReplace);
  ReleaseOnMarks(x, y);
  return 1;
}

// An emphasis mark comes before a bookmark marker, and at most one of the two is handled. The
// page-mark search below runs in either case.
void CSelectTool::ReleaseOnMarks(int32_t x, int32_t y) {
  CPageRoot* root = GetRoot();
  const bool useA = GetUseA();
  const std::vector<CPageElement*> marks = CollectElementsInRect(root, x, y, x, y, kElementEmphasisMark, useA);
  if (!marks.empty() && GetView() != nullptr) {
    SetSelection(root, marks);
    const RECT scaled = root->ScaleRect(marks.front()->GetRect(useA));
    SendText(kMsgEmphasisMark, marks.front()->GetAttribute(u"content"), PointParam(POINT{scaled.left, scaled.top}));
  } else {
    const std::vector<CPageElement*> markers = CollectElementsInRect(root, x, y, x, y, kElementMarker, useA);
    if (!markers.empty()) {
      CPageElement* marker = markers.front();
      PostRequest(kMsgEditBookmark,
                  CMarkerRequest{marker->GetAttribute(u"pageno"), x, y, marker->GetAttribute(u"content"),
                                 TextToInt(marker->GetAttribute(u"no"))});
      marker->SetHighlight(1);
    }
  }
  // The page mark lies to the right of its segment, so the search steps back into the segment. At
  // scale 1, with a segment from 200 to 250, a release at 260 probes 210 to 212 and finds it; the
  // mark covers 250 to 270. The sum is done in 64 bits and clamped, so extreme points do not wrap.
  const int32_t probeX = SaturateToInt32(int64_t{x} - kPageMarkReach);
  const std::vector<CPageElement*> segments =
      CollectElementsInRect(root, probeX, y, SaturateToInt32(int64_t{probeX} + kPageMarkProbe),
                            SaturateToInt32(int64_t{y} + kPageMarkProbe), kElementSegment, useA);
  const POINT scaled = root->ScalePoint(x, y);
  for (CPageElement* segment : segments) {
    const CString pageMark = segment->GetAttribute(u"page");
    if (pageMark.IsEmpty()) {
      continue;
    }
    // The mark's size is in display units, so the box and the point are both scaled before they
    // are compared.
    const RECT box = root->ScaleRect(segment->GetRect(useA));
    const RECT icon{box.right, box.top, SaturateToInt32(int64_t{box.right} + kPageMarkWidth),
                    SaturateToInt32(int64_t{box.top} + kPageMarkHeight)};
    if (RectContainsPoint(icon, scaled.x, scaled.y)) {
      SendText(kMsgPageMark, pageMark, PointParam(scaled));
    }
  }
}

// Works on a copy, so the element keeps its own rectangle. Grabbing the top-right corner of
// 10,20,60,80 and moving to 90,5 gives 10,5,90,80. Sides dragged past each other are not swapped.
RECT CSelectTool::ResizedRect(HandleCode code, int32_t x, int32_t y) {
  CPageElement* single = GetRoot()->GetSingleSelected();
  if (single == nullptr) {
    return kUnsetRect;
  }
  RECT rect = single->GetRect(GetUseA());
  const bool right = code == kEdgeRight || code == kCornerTopRight || code == kCornerBottomRight;
  const bool top = code == kEdgeTop || code == kCornerTopRight || code == kCornerTopLeft;
  const bool left = code == kEdgeLeft || code == kCornerTopLeft || code == kCornerBottomLeft;
  const bool bottom = code == kEdgeBottom || code == kCornerBottomLeft || code == kCornerBottomRight;
  rect.right = right ? x : rect.right;
  rect.top = top ? y : rect.top;
  rect.left = left ? x : rect.left;
  rect.bottom = bottom ? y : rect.bottom;
  return rect;
}

void CSelectTool::InvalidateDragRect() { InvalidateClient(ToClient(GetDragRect())); }
