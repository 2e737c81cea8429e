/*
 * Walks the page element tree to gather elements by highlight, by rectangle or by glyph position,
 * and sets or measures the selection. Each visitor default passes the element to a more general
 * operation, so the walker's VisitElement receives whatever its row and glyph overrides let
 * through. The collecting functions build a walker, give it its query before Accept, and move the
 * list out of it afterwards. The selection functions start from the root's current selection
 * instead.
 */
#include "page/element_visitor.h"

#include "common/rect_util.h"
#include "page/glyph_element.h"
#include "page/page_element.h"
#include "page/page_geometry.h"
#include "page/page_root.h"

int32_t CElementVisitor::VisitElement(CPageElement*) { return kVisitContinue; }
int32_t CElementVisitor::VisitHTextBlock(CPageElement* element) { return VisitTextBlock(element); }
int32_t CElementVisitor::VisitVTextBlock(CPageElement* element) { return VisitTextBlock(element); }
int32_t CElementVisitor::VisitTextBlock(CPageElement* element) { return VisitBlock(element); }
int32_t CElementVisitor::VisitTableBlock(CPageElement* element) { return VisitBlock(element); }
int32_t CElementVisitor::VisitImageBlock(CPageElement* element) { return VisitBlock(element); }
int32_t CElementVisitor::VisitContainer(CPageElement* element) { return VisitElement(element); }
int32_t CElementVisitor::VisitSheet(CPageElement* element) { return VisitContainer(element); }
int32_t CElementVisitor::VisitBlock(CPageElement* element) { return VisitContainer(element); }
int32_t CElementVisitor::VisitRow(CPageElement* element) { return VisitContainer(element); }
int32_t CElementVisitor::VisitGlyph(CPageElement* element) { return VisitContainer(element); }
int32_t CElementVisitor::VisitRoot(CPageElement* element) { return VisitContainer(element); }
int32_t CElementVisitor::VisitSegment(CPageElement* element) { return VisitContainer(element); }

int32_t CElementWalker::VisitElement(CPageElement* element) {
  if (m_mode == kCollectHighlighted) {
    if (element->GetHighlight() != 0) {
      m_result.push_back(element);
    }
  } else if (m_mode == kCollectTouchingRect) {
    const bool wanted = m_wantedType == kElementTextBlocks
                            ? element->GetType() == kElementBlock && (element->GetAttribute(u"type") == u"htext" ||
                                                                      element->GetAttribute(u"type") == u"vtext")
                            : element->GetType() == m_wantedType;
    if (wanted && RectsTouch(element->GetRect(m_useA), m_query)) {
      m_result.push_back(element);
    }
  }
  return kVisitContinue;
}

int32_t CElementWalker::VisitRow(CPageElement* element) {
  if (m_mode == kFindGlyph) {
    const auto* block = static_cast<const CElementContainer*>(element->GetParent());
    // The index counts from 0 and m_rowNumber from 1, so row number 3 matches index 2. Skipping
    // the children of other rows keeps a glyph with the same position elsewhere in the block from
    // matching. The number is local to a block, so a walk from the root enters this row in every
    // block it reaches.
    if (block == nullptr || block->IndexOfChild(element) + 1 != m_rowNumber) {
      return kVisitSkipChildren;
    }
  }
  return CElementVisitor::VisitRow(element);
}

int32_t CElementWalker::VisitGlyph(CPageElement* element) {
  if (m_mode == kFindGlyph && static_cast<CGlyphElement*>(element)->GetPosition() == m_position) {
    m_result.push_back(element);
    // Ending the walk here leaves at most one result. As siblings are visited from last to first,
    // a match in a later block wins over one in an earlier block.
    return kVisitStop;
  }
  return CElementVisitor::VisitGlyph(element);
}

std::vector<CPageElement*> CollectHighlighted(CPageElement* element) {
  CElementWalker walker(CElementWalker::kCollectHighlighted, kElementPlain);
  element->Accept(walker);
  return std::move(walker.Result());
}

std::vector<CPageElement*> CollectElementsInRect(CPageElement* element, int32_t left, int32_t top, int32_t right,
                                                 int32_t bottom, ElementType type, bool useA) {
  CElementWalker walker(CElementWalker::kCollectTouchingRect, type);
  walker.SetQueryRect(NormalizedRect(left, top, right, bottom), useA);
  element->Accept(walker);
  return std::move(walker.Result());
}

CPageElement* FindGlyph(CPageElement* element, int32_t rowNumber, int32_t position) {
  CElementWalker walker(CElementWalker::kFindGlyph, kElementGlyph);
  walker.SetGlyphKey(rowNumber, position);
  element->Accept(walker);
  return walker.Result().size() == 1 ? walker.Result().front() : nullptr;
}

int32_t SetSelection(CPageRoot* root, const std::vector<CPageElement*>& elements) {
  // A copy: every change below marks the root's cached selection stale.
  const std::vector<CPageElement*> selected = root->GetSelection();
  // Clearing comes before setting, so an element in both the old and the new selection ends up
  // highlighted.
  for (CPageElement* element : selected) {
    element->SetHighlight(0);
  }
  for (CPageElement* element : elements) {
    element->SetHighlight(1);
  }
  // This is the length of the list passed in, so an element listed twice counts twice.
  return static_cast<int32_t>(elements.size());
}

RECT GetSelectionBounds(CPageRoot* root, bool useA) {
  RECT bounds = kUnsetRect;
  for (CPageElement* element : root->GetSelection()) {
    // The unset rectangle adds nothing to a union: the first element's rectangle becomes the
    // bounds, and with no selection the unset value is returned as it is.
    UnionRects(&bounds, bounds, element->GetRect(useA));
  }
  return bounds;
}
