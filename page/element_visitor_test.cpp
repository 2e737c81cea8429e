#include "page/element_visitor.h"

#include <gtest/gtest.h>

#include <string>

#include "page/page_tool.h"
#include "page/test_page_tree.h"

using namespace page_test;

namespace {

// Records which containers a walk reaches and answers `result` at one block.
class RecordingVisitor : public CElementVisitor {
 public:
  RecordingVisitor(const FourRowPage& page, CPageElement* stopAt, int32_t result)
      : m_page(page), m_stopAt(stopAt), m_result(result) {}

  int32_t VisitBlock(CPageElement* element) override {
    trail += element == m_page.blocks[0] ? "B0 " : "B1 ";
    return element == m_stopAt ? m_result : kVisitContinue;
  }
  int32_t VisitRow(CPageElement* element) override {
    for (int b = 0; b < 2; ++b) {
      for (int r = 0; r < 2; ++r) {
        if (m_page.rows[b][r] == element) {
          trail += "R" + std::to_string(b) + std::to_string(r) + " ";
        }
      }
    }
    return kVisitSkipChildren;  // the segments and glyphs below play no part here
  }

  std::string trail;

 private:
  const FourRowPage& m_page;
  CPageElement* m_stopAt;
  int32_t m_result;
};

std::vector<int32_t> PositionsOf(const std::vector<CPageElement*>& elements) {
  std::vector<int32_t> positions;
  for (CPageElement* element : elements) {
    positions.push_back(static_cast<CGlyphElement*>(element)->GetPosition());
  }
  return positions;
}

}  // namespace

TEST(ElementVisitorTest, VisitResultsSteerTheWalkOverSiblingsFromLastToFirst) {
  FourRowPage page;
  struct Case {
    int32_t result;
    int32_t walkResult;
    const char* trail;
  };
  // The walk meets the second block first.
  const Case cases[] = {
      {kVisitContinue, 0, "B1 R11 R10 B0 R01 R00 "},
      {kVisitSkipChildren, 0, "B1 B0 R01 R00 "},
      {kVisitChildrenThenStop, 2, "B1 R11 R10 "},
      {kVisitStop, 3, "B1 "},
  };
  for (const Case& c : cases) {
    RecordingVisitor visitor(page, page.blocks[1], c.result);
    EXPECT_EQ(page.root->Accept(visitor), c.walkResult) << c.result;
    EXPECT_EQ(visitor.trail, c.trail) << c.result;
  }
  // Collected lists come in walk order.
  const std::vector<CPageElement*> rows = CollectElementsInRect(page.root.get(), 0, 0, 400, 400, kElementRow, true);
  EXPECT_EQ(rows, (std::vector<CPageElement*>{page.rows[1][1], page.rows[1][0], page.rows[0][1], page.rows[0][0]}));
}

TEST(ElementVisitorTest, DefaultOperationsForwardOneLevelUp) {
  // Each default ends at the operation that a subclass overriding one level catches.
  class Catcher : public CElementVisitor {
   public:
    int32_t VisitElement(CPageElement*) override { return 10; }
    int32_t VisitContainer(CPageElement*) override { return 20; }
    int32_t VisitBlock(CPageElement*) override { return 30; }
    int32_t VisitTextBlock(CPageElement*) override { return 40; }
  } catcher;
  TestLeaf leaf(kElementPlain);
  CPageElement* e = &leaf;
  EXPECT_EQ(catcher.VisitHTextBlock(e), 40);
  EXPECT_EQ(catcher.VisitVTextBlock(e), 40);
  EXPECT_EQ(catcher.VisitTableBlock(e), 30);
  EXPECT_EQ(catcher.VisitImageBlock(e), 30);
  EXPECT_EQ(catcher.VisitSheet(e), 20);
  EXPECT_EQ(catcher.VisitRow(e), 20);
  EXPECT_EQ(catcher.VisitGlyph(e), 20);
  EXPECT_EQ(catcher.VisitRoot(e), 20);
  EXPECT_EQ(catcher.VisitSegment(e), 20);
  EXPECT_EQ(CElementVisitor().VisitSheet(e), kVisitContinue);
}

TEST(ElementVisitorTest, WalkerCollectsByHighlightByRectangleAndFindsOneGlyph) {
  FourRowPage page;
  page.glyphs[0][0][1]->SetHighlight(1);
  page.glyphs[1][1][3]->SetHighlight(2);
  page.rows[0][1]->SetHighlight(1);
  EXPECT_EQ(CollectHighlighted(page.root.get()),
            (std::vector<CPageElement*>{page.glyphs[1][1][3], page.rows[0][1], page.glyphs[0][0][1]}));

  // Glyphs touching (or one unit away from) the rectangle, given corner-swapped.
  EXPECT_EQ(PositionsOf(CollectElementsInRect(page.root.get(), 320, 198, 250, 95, kElementGlyph, true)),
            (std::vector<int32_t>{6, 5, 2, 1}));
  page.blocks[1]->SetRect(-500, -500, -400, -400, false);
  EXPECT_EQ(CollectElementsInRect(page.root.get(), 0, 0, 400, 400, kElementBlock, false),
            (std::vector<CPageElement*>{page.blocks[0]}));

  // Row numbers count within the block; the glyph's own position is what is compared.
  EXPECT_EQ(FindGlyph(page.root.get(), 2, 6), page.glyphs[0][1][2]);
  EXPECT_EQ(FindGlyph(page.root.get(), 1, 6), nullptr);
  EXPECT_EQ(FindGlyph(page.root.get(), 3, 6), nullptr);
  EXPECT_EQ(FindGlyph(page.blocks[1], 1, 9), page.glyphs[1][0][1]);
}

TEST(ElementVisitorTest, TextBlocksAreCollectedByTheirTypeAttribute) {
  CPageRoot root;
  auto* sheet = Add<TestSheet>(&root, {0, 0, 100, 100});
  auto* htext = Add<TestBlock>(sheet, {0, 0, 10, 10}, std::make_unique<TestBlock>(u"htext"));
  Add<TestBlock>(sheet, {0, 0, 10, 10}, std::make_unique<TestBlock>(u"image"));
  auto* vtext = Add<TestBlock>(sheet, {0, 0, 10, 10}, std::make_unique<TestBlock>(u"vtext"));
  Add<TestBlock>(sheet, {0, 0, 10, 10}, std::make_unique<TestBlock>(u"table"));
  EXPECT_EQ(CollectElementsInRect(&root, 0, 0, 5, 5, kElementTextBlocks, true),
            (std::vector<CPageElement*>{vtext, htext}));
}

TEST(ElementVisitorTest, DocumentOrderComparesAcrossLevels) {
  FourRowPage page;
  CPageElement* early = page.glyphs[0][0][3];
  CPageElement* late = page.glyphs[1][0][0];
  TestLeaf* marker = Add<TestLeaf>(page.sheet, {0, 0, 1, 1}, std::make_unique<TestLeaf>(kElementMarker));
  TestLeaf stranger(kElementGlyph);
  struct Case {
    CPageElement* a;
    CPageElement* b;
    int sign;
  };
  const Case cases[] = {
      {early, late, -1},
      {late, early, 1},
      {early, early, 0},
      {page.glyphs[0][0][1], page.glyphs[0][0][3], -1},  // siblings
      {early, page.rows[0][1], -1},                      // a glyph against a later row
      {page.rows[1][1], early, 1},
      {early, page.rows[0][0], 0},  // a glyph lies inside its own row
      {page.blocks[1], marker, 0},  // no common kind: not related by the order
      {early, &stranger, 0},        // another tree
  };
  for (const Case& c : cases) {
    const int32_t order = CompareDocumentOrder(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.sign) << &c - cases;
  }
}

TEST(ElementVisitorTest, SelectRangeHighlightsTheGlyphsBetweenTwoElements) {
  FourRowPage page;
  EXPECT_TRUE(page.root->SelectRange(page.glyphs[0][1][2], page.glyphs[1][0][1]));
  EXPECT_EQ(PositionsOf(page.root->GetSelection()), (std::vector<int32_t>{9, 8, 7, 6}));
  EXPECT_FALSE(page.glyphs[0][0][0]->SelectRange(page.glyphs[0][0][0], page.glyphs[0][0][1]));
  TestContainer<kElementPlain, &CElementVisitor::VisitContainer> plain;
  EXPECT_FALSE(plain.SelectRange(page.glyphs[0][0][0], page.glyphs[0][0][1]));

  // The bounds are the union of the selection's rectangles, and unset without a selection.
  EXPECT_EQ(GetSelectionBounds(page.root.get(), true), (RECT{110, 0, 300, 390}));
  EXPECT_EQ(SetSelection(page.root.get(), {page.glyphs[1][1][0]}), 1);
  EXPECT_EQ(page.root->GetSingleSelected(), page.glyphs[1][1][0]);
  EXPECT_EQ(SetSelection(page.root.get(), {}), 0);
  EXPECT_EQ(page.root->GetSingleSelected(), nullptr);
  EXPECT_TRUE(IsRectUnset(GetSelectionBounds(page.root.get(), true)));
}

TEST(ElementVisitorTest, RootDragSelectsFromTheFirstHitToTheSecondInEitherDirection) {
  FourRowPage page;
  CPageTool tool(page.root.get(), kToolSelect, true);
  struct Case {
    POINT from;
    POINT to;
    std::vector<int32_t> selected;
  };
  const Case cases[] = {
      {{350, 250}, {150, 50}, {8, 7, 6, 5, 4, 3, 2}},  // glyph 2 to glyph 8, over two row breaks
      {{150, 50}, {350, 250}, {8, 7, 6, 5, 4, 3, 2}},  // dragged backwards
      {{350, 250}, {351, 260}, {2}},                   // within one glyph
  };
  for (const Case& c : cases) {
    page.glyphs[1][1][3]->SetHighlight(1);  // an earlier selection that every drag clears
    EXPECT_EQ(page.root->SelectInRect(c.from.x, c.from.y, c.to.x, c.to.y, tool.GetSelectionCriteria()), 1);
    std::vector<int32_t> selected;
    for (CPageElement* element : page.root->GetSelection()) {
      if (element->GetType() == kElementGlyph) {
        selected.push_back(static_cast<CGlyphElement*>(element)->GetPosition());
      }
    }
    EXPECT_EQ(selected, c.selected) << c.from.x << "," << c.from.y;
  }
  // A drag through the root starts afresh even with Control held.
  tool.SetSelectionMode(SelectionMode::kExtend);
  page.root->SelectInRect(150, 50, 150, 60, tool.GetSelectionCriteria());
  EXPECT_EQ(PositionsOf(page.root->GetSelection()), (std::vector<int32_t>{8}));
}

TEST(ElementVisitorTest, RectangleSelectionOfLeavesCountsTheDraggedEdgesAndExtendsWithControl) {
  FourRowPage page;  // glyph cells of row (310..400): y 0..90, 100..190, 200..290, ...
  CPageTool tool(page.root.get(), kToolSelect, true);
  // Outside the dragged area a container leaves its part of the tree alone.
  page.glyphs[1][1][0]->SetHighlight(1);
  // Glyph 1 starts at y = 100: a drag down to 97 reaches it (the leaf adds 1 to the bottom, and
  // touching leaves one free line), a drag down to 96 does not.
  page.sheet->SelectInRect(330, 20, 340, 97, tool.GetSelectionCriteria());
  EXPECT_EQ(PositionsOf(page.root->GetSelection()), (std::vector<int32_t>{12, 1, 0}));
  page.sheet->SelectInRect(330, 20, 340, 96, tool.GetSelectionCriteria());
  EXPECT_EQ(PositionsOf(page.root->GetSelection()), (std::vector<int32_t>{12, 0}));

  // With Control held, glyphs already highlighted stay so.
  tool.SetSelectionMode(SelectionMode::kExtend);
  page.sheet->SelectInRect(330, 220, 340, 230, tool.GetSelectionCriteria());
  EXPECT_EQ(PositionsOf(page.root->GetSelection()), (std::vector<int32_t>{12, 2, 0}));
  // An element of another type than the tool's target is not selected.
  EXPECT_EQ(page.rows[0][0]->CPageElement::SelectInRect(330, 20, 340, 96, tool.GetSelectionCriteria()), 0);
}
