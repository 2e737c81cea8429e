// The page element tree: the base of every element of a page (root, sheets, blocks, rows,
// segments, glyphs, emphasis marks, bookmark markers) and the base of the containers among them.
// Every element keeps two rectangles in page units: arrangement A, the page's own layout, and
// arrangement B, the flowed one. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "page/element_type.h"
#include "page/handle_code.h"
#include "page/selection_criteria.h"
#include "platform/cstring.h"
#include "platform/gui/gdi_types.h"
#include "platform/types.h"

class CDC;
class CElementVisitor;
class CPen;
class CPageRoot;
class CPageView;

// Drawing flags of Draw.
constexpr int32_t kDrawTextLayerOnly = 2;
constexpr int32_t kDrawPrinting = 8;
constexpr int32_t kDrawArrangementA = 0x200000;

// Arrangement kinds of Arrange.
enum ArrangeKind : int32_t {
  kArrangePageLayout = 1,  // places arrangement A
  kArrangeFlowed = 2,      // places arrangement B
  kArrangeFinish = 3,      // finishes the layout
};

class CPageElement {
 public:
  CPageElement() = default;
  CPageElement(const CPageElement&) = delete;
  CPageElement& operator=(const CPageElement&) = delete;
  virtual ~CPageElement() = default;

  // Selection by the rectangle dragged from (x1, y1) to (x2, y2) with the criteria's target
  // type, extension and arrangement. 0 when this element is not of the target type, else 1.
  virtual int32_t SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CSelectionCriteria& criteria);
  // Page units to display units at the root's zoom.
  virtual RECT ScaleRect(const RECT& rect) const;
  virtual POINT ScalePoint(int32_t x, int32_t y) const;
  // Draws into dc what `pass` selects of this element inside clip (page units). 1 when done,
  // 0 when nothing was drawn in this pass.
  virtual int32_t Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags);
  // The element's text; with selectedOnly only highlighted glyphs contribute.
  virtual CString GetText(bool selectedOnly) const;
  virtual int32_t SetAttribute(const CString& name, const CString& value);
  // "id" gives the id in decimal, other names the empty text.
  virtual CString GetAttribute(const CString& name) const;
  virtual int32_t Accept(CElementVisitor& visitor);
  virtual ElementType GetType() const;
  // The glyphs below the element in document order.
  virtual std::vector<CPageElement*> CollectGlyphs();
  // Layout pass: kArrangePageLayout moves rectangle A by (dx, dy), kArrangeFlowed moves rectangle B.
  virtual bool Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode);
  virtual double GetZoom() const;
  virtual void SetZoom(double zoom);
  // The element that a locator (page number text, key) names, or null.
  virtual CPageElement* FindByKey(const CString& page, const CString& key);
  // The deepest element at or nearest to (x, y) in page units, or null.
  virtual CPageElement* HitTest(int32_t x, int32_t y, bool useA);
  // Highlights everything between from and to in document order; false when not applicable.
  virtual bool SelectRange(CPageElement* from, CPageElement* to);
  // True when the rectangle of the arrangement and rect share a non-empty area.
  virtual bool IntersectsRect(const RECT& rect, bool useA) const;
  // Source positions of the highlighted characters below the element.
  virtual std::vector<int32_t> CollectSelectedPositions();

  const RECT& GetRect(bool useA) const { return useA ? m_rectA : m_rectB; }
  // Both store the rectangle normalised (left <= right, top <= bottom).
  void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool useA);
  void SetBothRects(int32_t left, int32_t top, int32_t right, int32_t bottom);
  int32_t GetId() const { return m_id; }
  void SetId(int32_t id) { m_id = id; }
  int32_t GetHighlight() const { return m_highlight; }
  // A changed value marks the root's selection stale and raises event 6; the same value does
  // nothing.
  void SetHighlight(int32_t value);
  CPageElement* GetParent() const { return m_parent; }
  void SetParent(CPageElement* parent) { m_parent = parent; }
  // The top of the tree the element is in (the element itself without a parent).
  CPageElement* GetRoot();
  // The page root above the element, or null when the tree has none.
  CPageRoot* GetPageRoot();
  // The element itself or its nearest ancestor of the type, or null.
  CPageElement* FindAncestor(ElementType type);
  void NotifyRoot(int32_t event, int32_t value);
  // Display units to page units at the root's zoom.
  POINT UnscalePoint(int32_t x, int32_t y) const;
  RECT UnscaleRect(const RECT& rect) const;
  // A client point of the view to page units (the view's scroll position added first).
  POINT ViewToPage(int32_t x, int32_t y, const CPageView& view) const;
  // Repaints the element's area of the view (enlarged by 20 on every side) without erasing.
  void Invalidate(CPageView& view, bool useA) const;
  // Which part of the rectangle lies under (x, y): 0-7 edges and corners, 12 none.
  HandleCode GetEdgeCode(int32_t x, int32_t y, bool useA) const;

  static ElementType ChildTypeOf(ElementType type);

 protected:
  // The selection rule of the base, with the dragged rectangle's right and bottom grown by
  // `grow` (1 for leaves) before the test.
  int32_t SelectByDraggedRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CSelectionCriteria& criteria,
                              int32_t grow);
  // Rectangle A for kArrangePageLayout, B for kArrangeFlowed, moved by (dx, dy); other kinds do nothing.
  void MoveRect(ArrangeKind kind, int32_t dx, int32_t dy);

 private:
  double RootZoom() const;

  RECT m_rectA;
  RECT m_rectB;
  int32_t m_id = 0;
  int32_t m_highlight = 0;
  CPageElement* m_parent = nullptr;
};

class CElementContainer : public CPageElement {
 public:
  // Destroys the children in index order.
  ~CElementContainer() override;

  int32_t SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CSelectionCriteria& criteria) override;
  int32_t Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) override;
  CString GetText(bool selectedOnly) const override;
  // Visits the children only.
  int32_t Accept(CElementVisitor& visitor) override;
  std::vector<CPageElement*> CollectGlyphs() override;
  bool Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) override;
  CPageElement* FindByKey(const CString& page, const CString& key) override;
  // A container without children answers itself.
  CPageElement* HitTest(int32_t x, int32_t y, bool useA) override;
  bool SelectRange(CPageElement* from, CPageElement* to) override;
  std::vector<int32_t> CollectSelectedPositions() override;

  int32_t GetChildCount() const { return static_cast<int32_t>(m_children.size()); }
  // Null when index is negative or not below the count.
  CPageElement* GetChild(int32_t index) const;
  // -1 when the element is not a child.
  int32_t IndexOfChild(const CPageElement* element) const;
  // Appends the child and makes this container its parent; returns the child.
  template <typename T>
  T* AddChild(std::unique_ptr<T> child) {
    T* added = child.get();
    AddOwnedChild(std::move(child));
    return added;
  }
  void ReserveChildren(int32_t count);
  // Takes the child out without destroying it (its parent is cleared); null when index is out of
  // range.
  std::unique_ptr<CPageElement> RemoveChildAt(int32_t index);
  // Visits the children from the last to the first; a child's result 2 or 3 ends the walk and is
  // returned, otherwise 0.
  int32_t AcceptChildren(CElementVisitor& visitor);

 protected:
  // The visitor protocol of a container whose own visit gave `visited`.
  int32_t AcceptVisited(int32_t visited, CElementVisitor& visitor);

 private:
  void AddOwnedChild(std::unique_ptr<CPageElement> child);

  std::vector<std::unique_ptr<CPageElement>> m_children;
};

// Outlines the rectangle with the pen, clockwise from its top-left corner; the pen selected before
// is restored.
void DrawRectOutline(CDC* dc, const RECT& rect, const CPen& pen);
// A copy of rect moved by (-x, -y).
RECT RectMinusPoint(const RECT& rect, int32_t x, int32_t y);
// Negative when a comes before b in document order, 0 for the same element (or elements the order
// does not relate), positive when after.
int32_t CompareDocumentOrder(CPageElement* a, CPageElement* b);
