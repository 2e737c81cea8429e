#include "page/page_element.h"

#include <gtest/gtest.h>

#include <limits>

#include "page/page_geometry.h"
#include "page/test_page_tree.h"
#include "platform/gui/recording_dc.h"

using namespace page_test;

TEST(PageElementTest, RectanglesAreStoredNormalisedAndArrangeMovesOneArrangement) {
  CElementContainer root;  // the container rule; the page root places its sheets itself
  auto* sheet = Add<TestSheet>(&root, {0, 0, 0, 0});
  sheet->SetRect(100, 50, 10, 5, true);
  sheet->SetRect(8, 9, 1, 2, false);
  EXPECT_EQ(sheet->GetRect(true), (RECT{10, 5, 100, 50}));
  EXPECT_EQ(sheet->GetRect(false), (RECT{1, 2, 8, 9}));
  auto* leaf = Add<TestLeaf>(sheet, {4, 4, 6, 6}, std::make_unique<TestLeaf>(kElementMarker));

  // A container moves itself and every descendant; each kind moves only its arrangement.
  root.Arrange(kArrangePageLayout, 3, -1, 0);
  EXPECT_EQ(sheet->GetRect(true), (RECT{13, 4, 103, 49}));
  EXPECT_EQ(leaf->GetRect(true), (RECT{7, 3, 9, 5}));
  EXPECT_EQ(leaf->GetRect(false), (RECT{4, 4, 6, 6}));
  root.Arrange(kArrangeFlowed, -10, 20, 0);
  EXPECT_EQ(sheet->GetRect(false), (RECT{-9, 22, -2, 29}));
  EXPECT_EQ(leaf->GetRect(false), (RECT{-6, 24, -4, 26}));
  root.Arrange(kArrangeFinish, 50, 50, 0);
  EXPECT_EQ(leaf->GetRect(true), (RECT{7, 3, 9, 5}));
  EXPECT_EQ(leaf->GetRect(false), (RECT{-6, 24, -4, 26}));

  // Page XML may carry any coordinate: rectangles, and moves past the page, stop at its end.
  leaf->SetBothRects(0, -std::numeric_limits<int32_t>::max(), kMaxPageCoordinate - 5, 10);
  EXPECT_EQ(leaf->GetRect(true), (RECT{0, -kMaxPageCoordinate, kMaxPageCoordinate - 5, 10}));
  leaf->Arrange(kArrangePageLayout, 10, 0, 0);
  EXPECT_EQ(leaf->GetRect(true), (RECT{10, -kMaxPageCoordinate, kMaxPageCoordinate, 10}));
}

TEST(PageElementTest, ScalingRoundsHalfUpThenTruncatesTowardZero) {
  CPageRoot root;
  auto* leaf = Add<TestLeaf>(&root, {0, 0, 1, 1}, std::make_unique<TestLeaf>(kElementGlyph));
  root.SetZoom(1.5);
  EXPECT_EQ(leaf->ScalePoint(3, -3), (POINT{5, -4}));  // 4.5 + 0.5 = 5; -4.5 + 0.5 = -4
  EXPECT_EQ(leaf->ScaleRect(RECT{-3, 1, 3, 2}), (RECT{-4, 2, 5, 3}));
  EXPECT_EQ(leaf->UnscalePoint(5, -5), (POINT{3, -2}));  // 3.33 + 0.5; -3.33 + 0.5 = -2.83
  EXPECT_EQ(leaf->UnscaleRect(RECT{0, 3, 6, 9}), (RECT{0, 2, 4, 6}));

  root.SetZoom(30);
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(leaf->ScalePoint(kMax, kMin), (POINT{kMax, kMin}));
}

TEST(PageElementTest, RootZoomKeepsOnlyValuesFromAFiftiethToThirty) {
  struct Case {
    double zoom;
    double kept;
  };
  const Case cases[] = {{0.05, 0.05}, {30.0, 30.0}, {0.049, 1.0}, {30.01, 1.0}, {0.0, 1.0}, {-2.0, 1.0}};
  for (const Case& c : cases) {
    CPageRoot root;
    EXPECT_EQ(root.GetZoom(), 1.0);
    root.SetZoom(c.zoom);
    EXPECT_EQ(root.GetZoom(), c.kept) << c.zoom;
  }
  // Only the root keeps a zoom: an element outside a root scales everything to 0.
  TestLeaf loose(kElementGlyph);
  EXPECT_EQ(loose.GetZoom(), 0.0);
  EXPECT_EQ(loose.ScalePoint(40, 40), (POINT{0, 0}));
  EXPECT_EQ(loose.UnscalePoint(40, 40), (POINT{40, 40}));
}

TEST(PageElementTest, ViewPointsAndRepaintsFollowTheScrollPosition) {
  CPageRoot root;
  root.SetZoom(2);
  auto* sheet = Add<TestSheet>(&root, {10, 20, 30, 40});
  sheet->SetRect(0, 0, 5, 5, false);
  RecordingView view;
  view.scroll = POINT{100, 50};
  EXPECT_EQ(sheet->ViewToPage(10, 10, view), (POINT{55, 30}));
  sheet->Invalidate(view, true);
  sheet->Invalidate(view, false);
  ASSERT_EQ(view.invalidated.size(), 2u);
  // (20, 40, 60, 80) scaled, less the scroll position, grown by 20; never erased.
  EXPECT_EQ(view.invalidated[0].area, (RECT{-100, -30, -20, 50}));
  EXPECT_EQ(view.invalidated[1].area, (RECT{-120, -70, -70, -20}));
  EXPECT_FALSE(view.invalidated[0].erase);
}

TEST(PageElementTest, ChildAccessOutOfRangeGivesNothing) {
  TestSheet sheet;
  auto* first = Add<TestLeaf>(&sheet, {0, 0, 1, 1}, std::make_unique<TestLeaf>(kElementMarker));
  auto* second = Add<TestLeaf>(&sheet, {0, 0, 1, 1}, std::make_unique<TestLeaf>(kElementMarker));
  TestLeaf stranger(kElementMarker);
  EXPECT_EQ(first->GetParent(), &sheet);
  EXPECT_EQ(sheet.GetChild(-1), nullptr);
  EXPECT_EQ(sheet.GetChild(2), nullptr);
  EXPECT_EQ(sheet.GetChild(1), second);
  EXPECT_EQ(sheet.IndexOfChild(&stranger), -1);
  EXPECT_EQ(sheet.IndexOfChild(nullptr), -1);
  EXPECT_EQ(sheet.RemoveChildAt(2), nullptr);
  EXPECT_EQ(sheet.RemoveChildAt(-1), nullptr);

  std::unique_ptr<CPageElement> removed = sheet.RemoveChildAt(0);
  EXPECT_EQ(removed.get(), first);
  EXPECT_EQ(removed->GetParent(), nullptr);  // no link back into a container that no longer holds it
  EXPECT_EQ(sheet.GetChildCount(), 1);
  EXPECT_EQ(sheet.IndexOfChild(second), 0);
}

TEST(PageElementTest, AncestorsAndChildTypes) {
  FourRowPage page;
  CGlyphElement* glyph = page.glyphs[1][0][2];
  EXPECT_EQ(glyph->GetRoot(), page.root.get());
  EXPECT_EQ(glyph->GetPageRoot(), page.root.get());
  EXPECT_EQ(glyph->FindAncestor(kElementGlyph), glyph);
  EXPECT_EQ(glyph->FindAncestor(kElementBlock), page.blocks[1]);
  EXPECT_EQ(glyph->FindAncestor(kElementMarker), nullptr);
  TestSheet loose;
  EXPECT_EQ(loose.GetPageRoot(), nullptr);

  const int32_t map[][2] = {{1, 2}, {2, 3}, {3, 5}, {5, 6}, {6, 7}, {0, 0}, {4, 0}, {7, 0}, {10, 0}, {11, 0}};
  for (const auto& entry : map) {
    EXPECT_EQ(CPageElement::ChildTypeOf(static_cast<ElementType>(entry[0])), entry[1]) << entry[0];
  }
}

TEST(PageElementTest, HitTestFindsTheRowAtOrNearestToAPoint) {
  FourRowPage page;
  CElementContainer* block = page.blocks[0];  // rows (310..400) and (210..300)
  struct Case {
    int32_t x;
    int32_t y;
    CPageElement* hit;
  };
  const Case cases[] = {
      {350, 150, page.glyphs[0][0][1]},  // inside the first row: its segment answers
      {250, 350, page.glyphs[0][1][3]},
      {305, 150, page.segments[0][0]},  // in the gap, right of row 1: the row before handles it
      {300, 150, page.segments[0][1]},  // a right edge lies outside its row, but not past it
      {150, 150, page.segments[0][0]},  // left of every row: the first row
      {500, 150, page.segments[0][0]},  // right of every row: the first row reaching left of x
  };
  for (const Case& c : cases) {
    CPageElement* hit = block->HitTest(c.x, c.y, true);
    EXPECT_EQ(hit, c.hit) << c.x << "," << c.y;
  }
  TestRow empty;
  EXPECT_EQ(empty.HitTest(5, 5, true), &empty);
  EXPECT_EQ(page.glyphs[0][0][0]->HitTest(350, 50, true), nullptr);
}

TEST(PageElementTest, EdgeCodesNameTheSideUnderThePoint) {
  TestBlock block;
  block.SetBothRects(100, 100, 200, 300);
  TestLeaf glyph(kElementGlyph);
  glyph.SetBothRects(100, 100, 200, 300);
  struct Case {
    int32_t x;
    int32_t y;
    int32_t blockCode;
    int32_t glyphCode;
  };
  const Case cases[] = {
      {95, 95, 5, 12},                       // top-left corner: within 10 for blocks, not within 5
      {103, 103, 5, 5},   {103, 297, 6, 6},  // bottom-left
      {197, 103, 4, 4},                      // top-right
      {209, 309, 7, 12},                     // bottom-right, 9 away
      {104, 200, 2, 2},                      // left side
      {196, 200, 0, 0},                      // right side
      {150, 104, 1, 1},                      // top side
      {150, 296, 3, 3},                      // bottom side
      {150, 200, 12, 12},                    // inside, far from every edge
      {110, 200, 12, 12},                    // exactly 10 from the left: not near
  };
  for (const Case& c : cases) {
    EXPECT_EQ(block.GetEdgeCode(c.x, c.y, true), c.blockCode) << c.x << "," << c.y;
    EXPECT_EQ(glyph.GetEdgeCode(c.x, c.y, true), c.glyphCode) << c.x << "," << c.y;
  }
}

TEST(PageElementTest, AttributesTextAndGlyphLists) {
  FourRowPage page;
  page.blocks[0]->SetId(12);
  EXPECT_EQ(page.blocks[0]->GetAttribute(u"id"), u"12");
  EXPECT_EQ(page.blocks[0]->GetAttribute(u"pos"), u"");
  EXPECT_EQ(page.blocks[0]->SetAttribute(u"id", u"3"), 1);
  EXPECT_EQ(page.blocks[0]->GetId(), 12);

  std::vector<CPageElement*> glyphs = page.root->CollectGlyphs();
  ASSERT_EQ(glyphs.size(), 16u);
  EXPECT_EQ(glyphs.front(), page.glyphs[0][0][0]);  // document order, not walk order
  EXPECT_EQ(glyphs.back(), page.glyphs[1][1][3]);

  page.glyphs[0][1][2]->SetHighlight(1);
  page.glyphs[1][0][0]->SetHighlight(1);
  EXPECT_EQ(page.root->GetText(true), u"字字");
  EXPECT_EQ(page.rows[0][0]->GetText(false), u"字字字字");
}

namespace {

// Outlines its rectangle of the drawn arrangement in a pen whose colour is its id.
class OutlinedLeaf : public CPageElement {
 public:
  int32_t Draw(CDC* dc, const RECT&, int32_t, int32_t flags) override {
    const CPen pen(PS_SOLID, 1, static_cast<COLORREF>(GetId()));
    DrawRectOutline(dc, GetRect((flags & kDrawArrangementA) != 0), pen);
    return 1;
  }
};

}  // namespace

TEST(PageElementTest, ContainersDrawTheChildrenThatMeetTheClipInTheChosenArrangement) {
  TestSheet sheet;
  sheet.SetRect(0, 0, 100, 100, true);
  sheet.SetRect(500, 500, 600, 600, false);
  const RECT rects[] = {{0, 0, 10, 10}, {50, 50, 60, 60}, {10, 0, 20, 10}, {20, 20, 20, 30}};
  for (int32_t i = 0; i < 4; ++i) {
    auto* leaf = Add<OutlinedLeaf>(&sheet, rects[i]);
    leaf->SetId(i + 1);
    leaf->SetRect(rects[i].left + 500, rects[i].top + 500, rects[i].right + 500, rects[i].bottom + 500, false);
  }
  CRecordingDC dc;
  const CPen before(PS_DOT, 3, 0x123456);
  dc.SelectObject(before);
  // The clip (0, 0, 25, 25) meets leaves 1 and 3; leaf 4 has no width and meets nothing.
  EXPECT_EQ(sheet.Draw(&dc, RECT{0, 0, 25, 25}, 13, kDrawArrangementA), 1);
  const std::vector<std::string> expected = {
      "line 0,0-10,0 pen 0/1/000001",    "line 10,0-10,10 pen 0/1/000001", "line 10,10-0,10 pen 0/1/000001",
      "line 0,10-0,0 pen 0/1/000001",    "line 10,0-20,0 pen 0/1/000003",  "line 20,0-20,10 pen 0/1/000003",
      "line 20,10-10,10 pen 0/1/000003", "line 10,10-10,0 pen 0/1/000003",
  };
  EXPECT_EQ(dc.Describe(), expected);
  EXPECT_EQ(dc.GetCurrentPen(), before);

  // Arrangement B: the same clip misses the sheet, so nothing is drawn; a clip sharing only an
  // edge with a child misses it too.
  dc.Clear();
  EXPECT_EQ(sheet.Draw(&dc, RECT{0, 0, 25, 25}, 13, 0), 1);
  EXPECT_EQ(sheet.Draw(&dc, RECT{560, 500, 600, 550}, 13, 0), 1);
  EXPECT_TRUE(dc.Describe().empty());
  EXPECT_EQ(sheet.Draw(&dc, RECT{559, 559, 600, 600}, 13, 0), 1);
  EXPECT_EQ(dc.GetRecords().size(), 4u);
}
