// The visitor of the page element tree, its one concrete walker and the selection functions
// built on it. A walk visits a parent before its children and siblings from the last to the
// first, so every collected list is in that order. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "common/rect_util.h"
#include "page/element_type.h"
#include "platform/types.h"

class CPageElement;
class CPageRoot;

// Visit results.
constexpr int32_t kVisitContinue = 0;
constexpr int32_t kVisitSkipChildren = 1;
constexpr int32_t kVisitChildrenThenStop = 2;
constexpr int32_t kVisitStop = 3;

// Each operation by default forwards one level up the element hierarchy, ending in VisitElement,
// so a subclass can catch a whole family by overriding one level.
class CElementVisitor {
 public:
  virtual ~CElementVisitor() = default;

  virtual int32_t VisitElement(CPageElement* element);
  virtual int32_t VisitHTextBlock(CPageElement* element);
  virtual int32_t VisitVTextBlock(CPageElement* element);
  virtual int32_t VisitTextBlock(CPageElement* element);
  virtual int32_t VisitTableBlock(CPageElement* element);
  virtual int32_t VisitImageBlock(CPageElement* element);
  virtual int32_t VisitContainer(CPageElement* element);
  virtual int32_t VisitSheet(CPageElement* element);
  virtual int32_t VisitBlock(CPageElement* element);
  virtual int32_t VisitRow(CPageElement* element);
  virtual int32_t VisitGlyph(CPageElement* element);
  virtual int32_t VisitRoot(CPageElement* element);
  virtual int32_t VisitSegment(CPageElement* element);
};

// Collects elements in one of three modes.
class CElementWalker : public CElementVisitor {
 public:
  enum Mode : int32_t {
    kCollectHighlighted = 0,
    kCollectTouchingRect = 1,  // of the wanted type, touching the query rectangle
    kFindGlyph = 2,            // by row number and source position
  };

  CElementWalker(Mode mode, ElementType wantedType) : m_wantedType(wantedType), m_mode(mode) {}

  int32_t VisitElement(CPageElement* element) override;
  int32_t VisitRow(CPageElement* element) override;
  int32_t VisitGlyph(CPageElement* element) override;

  void SetQueryRect(const RECT& rect, bool useA) {
    m_query = rect;
    m_useA = useA;
  }
  void SetGlyphKey(int32_t rowNumber, int32_t position) {
    m_rowNumber = rowNumber;
    m_position = position;
  }
  std::vector<CPageElement*>& Result() { return m_result; }

 private:
  ElementType m_wantedType;
  std::vector<CPageElement*> m_result;
  Mode m_mode;
  RECT m_query = kUnsetRect;
  int32_t m_rowNumber = 0;
  int32_t m_position = 0;
  bool m_useA = false;
};

// The highlighted elements at and below element.
std::vector<CPageElement*> CollectHighlighted(CPageElement* element);
// The elements of the type (kElementTextBlocks: text blocks) whose rectangle of the arrangement
// touches the rectangle (given in any corner order).
std::vector<CPageElement*> CollectElementsInRect(CPageElement* element, int32_t left, int32_t top, int32_t right,
                                                 int32_t bottom, ElementType type, bool useA);
// The glyph at the source position in the row with that 1-based index in its block; null when
// none.
CPageElement* FindGlyph(CPageElement* element, int32_t rowNumber, int32_t position);
// Clears the root's selection and highlights the elements; returns their number.
int32_t SetSelection(CPageRoot* root, const std::vector<CPageElement*>& elements);
// The union of the selected elements' rectangles; the unset rectangle when nothing is selected.
RECT GetSelectionBounds(CPageRoot* root, bool useA);
