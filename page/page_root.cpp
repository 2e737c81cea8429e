#include "page/page_root.h"

#include "page/element_visitor.h"
#include "page/page_geometry.h"
#include "page/page_tool.h"

namespace {

constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 30.0;

}  // namespace

// Every drag through the root starts from an empty selection, so the leaves' Control-extend rule
// only serves drags given to a container directly.
int32_t CPageRoot::SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CPageTool& tool) {
  const std::vector<CPageElement*> selected = GetSelection();
  for (CPageElement* element : selected) {
    element->SetHighlight(0);
  }
  const bool useA = tool.GetUseA();
  CPageElement* first = HitTest(x1, y1, useA);
  CPageElement* second = HitTest(x2, y2, useA);
  if (first == nullptr || second == nullptr) {
    return 1;
  }
  if (first == second) {
    const RECT& rect = first->GetRect(useA);
    if (RectContainsPoint(rect, x1, y1) || RectContainsPoint(rect, x2, y2)) {
      first->SetHighlight(1);
    }
  } else if (CompareDocumentOrder(first, second) <= 0) {
    SelectRange(first, second);
  } else {
    SelectRange(second, first);
  }
  return 1;
}

int32_t CPageRoot::Accept(CElementVisitor& visitor) { return AcceptVisited(visitor.VisitRoot(this), visitor); }

void CPageRoot::SetZoom(double zoom) {
  if (zoom >= kMinZoom && zoom <= kMaxZoom) {
    m_zoom = zoom;
  }
}

void CPageRoot::Notify(int32_t event, CPageElement* element, int32_t value) {
  m_observers.Notify(event, CPageEvent{element, 0, value});
}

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
