/*
 * Supplies the behaviour shared by all elements of the page tree: leaves get neutral default
 * answers, and containers pass selection, drawing, visiting, moving and hit testing on to their
 * children. Each element keeps two rectangles, A for the page layout and B for the flowed
 * arrangement, in unscaled page units. The zoom is held at the top of the tree and looked up
 * through the parent links for each conversion. Highlight changes travel the same way up, so an
 * element outside a root changes silently. The free functions at the end draw outlines and order
 * elements by their place in the tree.
 */
#include "page/page_element.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/number_text.h"
#include "common/rect_util.h"
#include "page/element_visitor.h"
#include "page/page_geometry.h"
#include "page/page_root.h"
#include "page/page_view.h"
#include "platform/gui/device_context.h"

namespace {

// Added after scaling, so it is a fixed distance in the view at any zoom. Strokes that stick out a
// little beyond the rectangle are repainted too.
constexpr int32_t kInvalidateMargin = 20;

// v × factor + 0.5, truncated toward zero; an outsized result saturates.
int32_t ScaleCoordinate(int32_t v, double factor) {
  // Halves go up for positive values: 3 x 0.5 gives 1.5 + 0.5 = 2. Negative values lean toward
  // zero: -3 x 0.5 gives -1.5 + 0.5 = -1.
  const double scaled = std::trunc(v * factor + 0.5);
  // Clamping would let a NaN through, and converting it to an integer is undefined.
  if (std::isnan(scaled)) {
    return 0;
  }
  return static_cast<int32_t>(
      std::clamp<double>(scaled, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The dragged rectangle in any corner order, normalised and grown at its right and bottom.
RECT DraggedRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t grow) {
  // With grow 1 a click without movement at 5,5 becomes 5,5,6,6 and so has an area. The sums are
  // made in 64 bits and saturate at the ends of the range.
  RECT dragged = NormalizedRect(x1, y1, x2, y2);
  dragged.right = SaturateToInt32(int64_t{dragged.right} + grow);
  dragged.bottom = SaturateToInt32(int64_t{dragged.bottom} + grow);
  return dragged;
}

// Strictly less than the tolerance: with 5, a distance of 4 is near and 5 is not.
bool Near(int32_t value, int32_t edge, int32_t tolerance) { return std::llabs(int64_t{value} - edge) < tolerance; }

// Starts at the parent because FindAncestor also accepts the element it is called on.
CPageElement* ProperAncestorOfType(CPageElement* element, ElementType type) {
  CPageElement* parent = element->GetParent();
  return parent != nullptr ? parent->FindAncestor(type) : nullptr;
}

// The element must have a parent, which is not checked here.
int32_t IndexInParent(const CPageElement* element) {
  const auto* parent = static_cast<const CElementContainer*>(element->GetParent());
  return parent->IndexOfChild(element);
}

}  // namespace

int32_t CPageElement::SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CSelectionCriteria& criteria) {
  return SelectByDraggedRect(x1, y1, x2, y2, criteria, 0);
}

// Returns 0 for an element of another type than the one being selected. Otherwise the highlight is
// set or cleared by whether the rectangles touch, except that a glyph already highlighted keeps
// its value while a selection is being extended.
int32_t CPageElement::SelectByDraggedRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                          const CSelectionCriteria& criteria, int32_t grow) {
  if (GetType() != criteria.targetType) {
    return 0;
  }
  const bool touches = RectsTouch(DraggedRect(x1, y1, x2, y2, grow), GetRect(criteria.useA));
  const bool extendingGlyph = GetType() == kElementGlyph && m_highlight != 0 && criteria.extending;
  if (!extendingGlyph) {
    SetHighlight(touches ? 1 : 0);
  }
  return 1;
}

// Edges are scaled one by one, so two rectangles that share an edge still share it afterwards.
// Outside a root the zoom is 0 and the result collapses to zeros.
RECT CPageElement::ScaleRect(const RECT& rect) const {
  const double zoom = RootZoom();
  return RECT{ScaleCoordinate(rect.left, zoom), ScaleCoordinate(rect.top, zoom), ScaleCoordinate(rect.right, zoom),
              ScaleCoordinate(rect.bottom, zoom)};
}

POINT CPageElement::ScalePoint(int32_t x, int32_t y) const {
  const double zoom = RootZoom();
  return POINT{ScaleCoordinate(x, zoom), ScaleCoordinate(y, zoom)};
}

int32_t CPageElement::Draw(CDC*, const RECT&, int32_t, int32_t) { return 1; }

CString CPageElement::GetText(bool) const { return CString(); }

int32_t CPageElement::SetAttribute(const CString&, const CString&) { return 1; }

CString CPageElement::GetAttribute(const CString& name) const { return name == u"id" ? IntToText(m_id) : CString(); }

int32_t CPageElement::Accept(CElementVisitor& visitor) { return visitor.VisitElement(this); }

ElementType CPageElement::GetType() const { return kElementPlain; }

// Empty even for a glyph: the parent container recognises glyph children by type and adds them
// itself.
std::vector<CPageElement*> CPageElement::CollectGlyphs() { return {}; }

bool CPageElement::Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t) {
  MoveRect(kind, dx, dy);
  return true;
}

// Moves just the rectangle that belongs to the given arrangement. Any other kind leaves both where
// they are.
void CPageElement::MoveRect(ArrangeKind kind, int32_t dx, int32_t dy) {
  if (kind == kArrangePageLayout) {
    const RECT moved = ShiftedRect(m_rectA, dx, dy);
    SetRect(moved.left, moved.top, moved.right, moved.bottom, true);
  } else if (kind == kArrangeFlowed) {
    const RECT moved = ShiftedRect(m_rectB, dx, dy);
    SetRect(moved.left, moved.top, moved.right, moved.bottom, false);
  }
}

// Zero stands for having no zoom. UnscalePoint relies on it to recognise an element outside a
// root.
double CPageElement::GetZoom() const { return 0.0; }

void CPageElement::SetZoom(double) {}

CPageElement* CPageElement::FindByKey(const CString&, const CString&) { return nullptr; }

CPageElement* CPageElement::HitTest(int32_t, int32_t, bool) { return nullptr; }

bool CPageElement::SelectRange(CPageElement*, CPageElement*) { return false; }

bool CPageElement::IntersectsRect(const RECT& rect, bool useA) const { return RectsIntersect(GetRect(useA), rect); }

std::vector<int32_t> CPageElement::CollectSelectedPositions() { return {}; }

void CPageElement::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool useA) {
  (useA ? m_rectA : m_rectB) = NormalizedRect(left, top, right, bottom);
}

void CPageElement::SetBothRects(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  m_rectA = m_rectB = NormalizedRect(left, top, right, bottom);
}

void CPageElement::SetHighlight(int32_t value) {
  // Setting the same value again neither marks the selection dirty nor raises an event.
  if (value == m_highlight) {
    return;
  }
  m_highlight = value;
  if (CPageRoot* root = GetPageRoot()) {
    // Marked before the event goes out, so whoever handles it already finds the selection dirty.
    root->MarkSelectionDirty();
    root->Notify(kEventHighlightChanged, this, -1);
  }
}

CPageElement* CPageElement::GetRoot() {
  CPageElement* element = this;
  while (element->m_parent != nullptr) {
    element = element->m_parent;
  }
  return element;
}

CPageRoot* CPageElement::GetPageRoot() {
  CPageElement* top = GetRoot();
  // Only CPageRoot answers type 1.
  return top->GetType() == kElementRoot ? static_cast<CPageRoot*>(top) : nullptr;
}

// The search includes the element itself.
CPageElement* CPageElement::FindAncestor(ElementType type) {
  for (CPageElement* element = this; element != nullptr; element = element->m_parent) {
    if (element->GetType() == type) {
      return element;
    }
  }
  return nullptr;
}

void CPageElement::NotifyRoot(int32_t event, int32_t value) {
  if (CPageRoot* root = GetPageRoot()) {
    root->Notify(event, this, value);
  }
}

double CPageElement::RootZoom() const {
  const CPageElement* element = this;
  while (element->m_parent != nullptr) {
    element = element->m_parent;
  }
  return element->GetZoom();
}

// Rounding makes this an approximate inverse of ScalePoint: at zoom 0.5, 3 scales to 2 and comes
// back as 4.
POINT CPageElement::UnscalePoint(int32_t x, int32_t y) const {
  const double zoom = RootZoom();
  // Outside a root there is no zoom to undo: the point stays in the units it came in.
  const double factor = zoom > 0 ? 1.0 / zoom : 1.0;
  return POINT{ScaleCoordinate(x, factor), ScaleCoordinate(y, factor)};
}

RECT CPageElement::UnscaleRect(const RECT& rect) const {
  const POINT topLeft = UnscalePoint(rect.left, rect.top);
  const POINT bottomRight = UnscalePoint(rect.right, rect.bottom);
  return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// The scroll offset is in scaled view units, so it is added before the zoom is undone. Invalidate
// goes the opposite way: scale first, then take the offset off.
POINT CPageElement::ViewToPage(int32_t x, int32_t y, const CPageView& view) const {
  const POINT scroll = view.GetScrollPosition();
  return UnscalePoint(SaturateToInt32(int64_t{x} + scroll.x), SaturateToInt32(int64_t{y} + scroll.y));
}

void CPageElement::Invalidate(CPageView& view, bool useA) const {
  const POINT scroll = view.GetScrollPosition();
  const RECT shown = ShiftedRect(ScaleRect(GetRect(useA)), -int64_t{scroll.x}, -int64_t{scroll.y});
  view.InvalidateRect(InflatedRect(shown, kInvalidateMargin), false);
}

// Blocks can be grabbed from up to 9 units away, other elements from 4. For a segment at
// 100,100,200,200, the point 103,97 is the top-left corner, 96,150 the left edge and 95,150
// nothing.
HandleCode CPageElement::GetEdgeCode(int32_t x, int32_t y, bool useA) const {
  const RECT& r = GetRect(useA);
  const int32_t h = GetType() == kElementBlock ? 10 : 5;
  const bool nearL = Near(x, r.left, h);
  const bool nearR = Near(x, r.right, h);
  const bool nearT = Near(y, r.top, h);
  const bool nearB = Near(y, r.bottom, h);
  const bool insideY = r.top < y && y < r.bottom;
  const bool insideX = r.left < x && x < r.right;
  // Corners come before edges, since a point near a corner may also lie near an edge. In a very
  // small rectangle left wins over right and top over bottom.
  if (nearL && nearT) return kCornerTopLeft;
  if (nearL && nearB) return kCornerBottomLeft;
  if (nearR && nearT) return kCornerTopRight;
  if (nearR && nearB) return kCornerBottomRight;
  if (nearL && insideY) return kEdgeLeft;
  if (nearR && insideY) return kEdgeRight;
  if (nearT && insideX) return kEdgeTop;
  if (nearB && insideX) return kEdgeBottom;
  return kHandleNone;
}

// The level below each type, which SelectRange uses to find its way down. Plain means there is no
// level below.
ElementType CPageElement::ChildTypeOf(ElementType type) {
  switch (type) {
    case kElementRoot: return kElementSheet;
    case kElementSheet: return kElementBlock;
    case kElementBlock: return kElementRow;
    case kElementRow: return kElementSegment;
    case kElementSegment: return kElementGlyph;
    default: return kElementPlain;
  }
}

// Destroys the children from first to last, an order that the vector's own destructor does not
// promise.
CElementContainer::~CElementContainer() {
  for (std::unique_ptr<CPageElement>& child : m_children) {
    child.reset();
  }
}

int32_t CElementContainer::SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                        const CSelectionCriteria& criteria) {
  // When the drag misses the container its children are not asked, so they keep the highlight they
  // had.
  if (!RectsIntersect(DraggedRect(x1, y1, x2, y2, 1), GetRect(criteria.useA))) {
    return 1;
  }
  for (std::unique_ptr<CPageElement>& child : m_children) {
    child->SelectInRect(x1, y1, x2, y2, criteria);
  }
  return 1;
}

// The clip is compared with unscaled rectangles and must therefore be in page units. The result is
// 1 whatever the children return.
int32_t CElementContainer::Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) {
  const bool useA = (flags & kDrawArrangementA) != 0;
  if (!RectsIntersect(GetRect(useA), clip)) {
    return 1;
  }
  for (std::unique_ptr<CPageElement>& child : m_children) {
    if (child->IntersectsRect(clip, useA)) {
      child->Draw(dc, clip, pass, flags);
    }
  }
  return 1;
}

CString CElementContainer::GetText(bool selectedOnly) const {
  CString text;
  for (const std::unique_ptr<CPageElement>& child : m_children) {
    text += child->GetText(selectedOnly);
  }
  return text;
}

int32_t CElementContainer::Accept(CElementVisitor& visitor) { return AcceptChildren(visitor); }

// For a container that has already been shown to the visitor. Skip and stop answers come straight
// back; otherwise the children are walked, and their stop wins over the container's own answer.
int32_t CElementContainer::AcceptVisited(int32_t visited, CElementVisitor& visitor) {
  if (visited == kVisitSkipChildren || visited == kVisitStop) {
    return visited;
  }
  const int32_t walked = AcceptChildren(visitor);
  return walked != kVisitContinue ? walked : visited;
}

int32_t CElementContainer::AcceptChildren(CElementVisitor& visitor) {
  // Walking from last to first leaves the lower indexes valid if the visitor removes the child
  // just visited.
  for (size_t i = m_children.size(); i-- > 0;) {
    const int32_t result = m_children[i]->Accept(visitor);
    if (result == kVisitChildrenThenStop || result == kVisitStop) {
      return result;
    }
  }
  return kVisitContinue;
}

std::vector<CPageElement*> CElementContainer::CollectGlyphs() {
  std::vector<CPageElement*> glyphs;
  for (std::unique_ptr<CPageElement>& child : m_children) {
    if (child->GetType() == kElementGlyph) {
      glyphs.push_back(child.get());
    } else {
      std::vector<CPageElement*> below = child->CollectGlyphs();
      glyphs.insert(glyphs.end(), below.begin(), below.end());
    }
  }
  return glyphs;
}

bool CElementContainer::Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) {
  CPageElement::Arrange(kind, dx, dy, mode);
  for (std::unique_ptr<CPageElement>& child : m_children) {
    child->Arrange(kind, dx, dy, mode);
  }
  return true;
}

CPageElement* CElementContainer::FindByKey(const CString& page, const CString& key) {
  for (std::unique_ptr<CPageElement>& child : m_children) {
    if (CPageElement* found = child->FindByKey(page, key)) {
      return found;
    }
  }
  return nullptr;
}

// An empty container answers for itself. Otherwise a child decides, and a leaf that keeps the
// default answer gives null.
CPageElement* CElementContainer::HitTest(int32_t x, int32_t y, bool useA) {
  if (m_children.empty()) {
    return this;
  }
  for (std::unique_ptr<CPageElement>& child : m_children) {
    if (RectContainsPoint(child->GetRect(useA), x, y)) {
      return child->HitTest(x, y, useA);
    }
  }
  // Between children: by x alone, the first child reaching to the left of x, or the one before
  // it when x lies past that child's right edge.
  for (size_t j = 0; j < m_children.size(); ++j) {
    const RECT& rect = m_children[j]->GetRect(useA);
    if (rect.left <= x) {
      // Suits children that run from right to left. With children at 500..600 and 380..480, x 490
      // lies in the gap: the second is the first to reach left of it, but 490 is past its right
      // edge, so the first child takes the hit.
      const size_t handler = j > 0 && x > rect.right ? j - 1 : j;
      return m_children[handler]->HitTest(x, y, useA);
    }
  }
  return m_children.front()->HitTest(x, y, useA);
}

// Both ends are included, and from must not come after to in the document, or no child qualifies.
// The same ends are passed down unchanged, so a row between them is selected whole while the outer
// rows are cut at their end characters.
bool CElementContainer::SelectRange(CPageElement* from, CPageElement* to) {
  const ElementType childType = ChildTypeOf(GetType());
  if (childType == kElementPlain) {
    return false;
  }
  CPageElement* first = from->FindAncestor(childType);
  CPageElement* last = to->FindAncestor(childType);
  // An end that has no ancestor at this level is compared as it is.
  first = first != nullptr ? first : from;
  last = last != nullptr ? last : to;
  for (std::unique_ptr<CPageElement>& child : m_children) {
    if (CompareDocumentOrder(child.get(), first) < 0 || CompareDocumentOrder(child.get(), last) > 0) {
      continue;
    }
    if (child->GetType() == kElementGlyph) {
      child->SetHighlight(1);
    } else {
      child->SelectRange(from, to);
    }
  }
  return true;
}

std::vector<int32_t> CElementContainer::CollectSelectedPositions() {
  std::vector<int32_t> positions;
  for (std::unique_ptr<CPageElement>& child : m_children) {
    std::vector<int32_t> below = child->CollectSelectedPositions();
    positions.insert(positions.end(), below.begin(), below.end());
  }
  return positions;
}

CPageElement* CElementContainer::GetChild(int32_t index) const {
  if (index < 0 || index >= GetChildCount()) {
    return nullptr;
  }
  return m_children[static_cast<size_t>(index)].get();
}

int32_t CElementContainer::IndexOfChild(const CPageElement* element) const {
  for (size_t i = 0; i < m_children.size(); ++i) {
    if (m_children[i].get() == element) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

void CElementContainer::AddOwnedChild(std::unique_ptr<CPageElement> child) {
  assert(child != nullptr);
  child->SetParent(this);
  m_children.push_back(std::move(child));
}

void CElementContainer::ReserveChildren(int32_t count) {
  // A negative count would turn into a huge size in the cast.
  if (count > 0) {
    m_children.reserve(static_cast<size_t>(count));
  }
}

// Ownership passes to the caller and the parent link is cleared, so the removed element no longer
// reaches the old root. Later children move down by one index.
std::unique_ptr<CPageElement> CElementContainer::RemoveChildAt(int32_t index) {
  if (index < 0 || index >= GetChildCount()) {
    return nullptr;
  }
  std::unique_ptr<CPageElement> child = std::move(m_children[static_cast<size_t>(index)]);
  m_children.erase(m_children.begin() + index);
  child->SetParent(nullptr);
  return child;
}

// Runs clockwise from the top-left corner, closes there and puts the former pen back. The
// rectangle is used as given, so the caller scales it beforehand.
void DrawRectOutline(CDC* dc, const RECT& rect, const CPen& pen) {
  const CPen previous = dc->SelectObject(pen);
  dc->MoveTo(rect.left, rect.top);
  dc->LineTo(rect.right, rect.top);
  dc->LineTo(rect.right, rect.bottom);
  dc->LineTo(rect.left, rect.bottom);
  dc->LineTo(rect.left, rect.top);
  dc->SelectObject(previous);
}

// Negating in 64 bits keeps the smallest 32-bit value from overflowing.
RECT RectMinusPoint(const RECT& rect, int32_t x, int32_t y) { return ShiftedRect(rect, -int64_t{x}, -int64_t{y}); }

// Negative when a comes first, positive when b does. Zero means the same element, one inside the
// other, or no common order.
int32_t CompareDocumentOrder(CPageElement* a, CPageElement* b) {
  while (a != b) {
    if (a->GetType() != b->GetType()) {
      // Lifts the deeper element to the other's type: a glyph compared with a row is replaced by
      // its own row.
      if (CPageElement* up = ProperAncestorOfType(a, b->GetType())) {
        a = up;
      } else if (CPageElement* up2 = ProperAncestorOfType(b, a->GetType())) {
        b = up2;
      } else {
        // Neither type lies above the other, so no order can be given, even for siblings.
        return 0;
      }
      continue;
    }
    if (a->GetParent() == nullptr || b->GetParent() == nullptr) {
      return 0;  // different trees
    }
    if (a->GetParent() == b->GetParent()) {
      return IndexInParent(a) - IndexInParent(b);
    }
    // Equal types under different parents: both go up one level until the parents meet, and the
    // order there decides.
    a = a->GetParent();
    b = b->GetParent();
  }
  return 0;
}
