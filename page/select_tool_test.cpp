#include "page/select_tool.h"

#include <gtest/gtest.h>

#include <vector>

#include "page/test_tool_page.h"
#include "page/window_messages.h"

namespace {

using tool_test::At;
using tool_test::ToolPage;

// A leaf of the type answering one attribute, e.g. an emphasis mark with its "content" or a
// segment with its book page mark ("page").
class AttributeLeaf : public page_test::TestLeaf {
 public:
  AttributeLeaf(ElementType type, const char16_t* name, const char16_t* value)
      : TestLeaf(type), m_name(name), m_value(value) {}
  CString GetAttribute(const CString& name) const override {
    return name == m_name ? m_value : TestLeaf::GetAttribute(name);
  }

 private:
  CString m_name;
  CString m_value;
};

// The page at zoom 2, scrolled by (600, 50): glyph g's middle (345, 100g + 45) shows at the
// client point (90, 200g + 40).
struct SelectFixture {
  ToolPage page;
  page_test::RecordingView view;
  CSelectTool tool{page.root.get(), kToolSelect, true};

  SelectFixture() {
    page.root->SetZoom(2.0);
    view.scroll = POINT{600, 50};
    tool.SetView(&view);
  }
  static LPARAM Glyph(int32_t g) { return At(90, 200 * g + 40); }
  void Drag(UINT keys, int32_t from, std::initializer_list<int32_t> over) {
    tool.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, Glyph(from));
    for (int32_t g : over) {
      tool.OnMessage(WM_MOUSEMOVE, MK_LBUTTON | keys, Glyph(g));
    }
  }
  void RightClick(LPARAM at) {
    tool.OnMessage(WM_RBUTTONDOWN, MK_RBUTTON, at);
    tool.OnMessage(WM_RBUTTONUP, 0, at);
  }
};

TEST(SelectToolTest, ADragSelectsFromThePressToTheMouseAsItMoves) {
  for (UINT keys : {UINT{0}, MK_CONTROL}) {
    SelectFixture f;
    f.Drag(keys, 0, {});
    EXPECT_EQ(f.page.Highlighted(), std::vector<int32_t>{0});
    EXPECT_EQ(f.tool.GetSelectionMode(), keys == MK_CONTROL ? SelectionMode::kExtend : SelectionMode::kReplace);
    f.Drag(keys, 0, {2});
    EXPECT_EQ(f.page.Highlighted(), (std::vector<int32_t>{0, 1, 2}));
    f.tool.OnMessage(WM_MOUSEMOVE, MK_LBUTTON | keys, SelectFixture::Glyph(1));
    EXPECT_EQ(f.page.Highlighted(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(f.page.CountEvents(kEventActionDone), 0);

    f.tool.OnMessage(WM_LBUTTONUP, keys, SelectFixture::Glyph(1));
    EXPECT_EQ(f.page.Highlighted(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(f.tool.GetSelectionMode(), SelectionMode::kReplace);
    EXPECT_EQ(f.page.CountEvents(kEventActionDone), 1);
    EXPECT_TRUE(f.view.posted.empty());
  }
}

TEST(SelectToolTest, ARightClickOnTheSelectionKeepsItAndAsksForTheContextMenu) {
  SelectFixture f;
  f.Drag(0, 0, {2});
  f.tool.OnMessage(WM_LBUTTONUP, 0, SelectFixture::Glyph(2));

  f.RightClick(SelectFixture::Glyph(1));
  EXPECT_EQ(f.page.Highlighted(), (std::vector<int32_t>{0, 1, 2}));
  ASSERT_EQ(f.view.posted.size(), 1u);
  EXPECT_EQ(f.view.posted[0].message, kMsgContextMenu);
  EXPECT_EQ(f.view.posted[0].wParam, (WPARAM{90} << 16) | 240);  // client x in the high word
  EXPECT_EQ(f.view.posted[0].lParam, 3);

  // Off the selection, the right click selects what it hits first.
  f.RightClick(SelectFixture::Glyph(3));
  EXPECT_EQ(f.page.Highlighted(), std::vector<int32_t>{3});
  ASSERT_EQ(f.view.posted.size(), 2u);
  EXPECT_EQ(f.view.posted[1].lParam, 1);
  EXPECT_FALSE(f.tool.IsPressed());
}

// A click on an emphasis mark, a bookmark marker or a book page mark (the icon right of its
// segment's top) hands it to the view.
TEST(SelectToolTest, AClickOnAMarkOrABookmarkTellsTheView) {
  SelectFixture f;
  f.view.scroll = POINT{};
  auto* mark = page_test::Add(f.page.sheet, {100, 20, 120, 40},
                              std::make_unique<AttributeLeaf>(kElementEmphasisMark, u"content", u"圈"));
  CMarkerElement* marker = f.page.AddMarker(100, 100, u"7", u"學而");
  page_test::Add(f.page.sheet, {100, 200, 180, 300}, std::make_unique<AttributeLeaf>(kElementSegment, u"page", u"12"));
  f.page.glyphs[0]->SetHighlight(1);

  // Page (110, 30) at zoom 2.
  f.tool.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(220, 60));
  f.tool.OnMessage(WM_LBUTTONUP, 0, At(220, 60));
  EXPECT_EQ(f.page.root->GetSelection(), std::vector<CPageElement*>{mark});
  ASSERT_EQ(f.view.sent.size(), 1u);
  EXPECT_EQ(f.view.sent[0].message, kMsgEmphasisMark);
  EXPECT_EQ(f.view.sent[0].text, u"圈");
  EXPECT_EQ(f.view.sent[0].lParam, (200 << 16) | 40);  // the mark's top-left at zoom 2

  f.tool.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(220, 220));
  f.tool.OnMessage(WM_LBUTTONUP, 0, At(220, 220));
  ASSERT_EQ(f.view.requests.size(), 1u);
  EXPECT_EQ(f.view.requests[0].message, kMsgEditBookmark);
  const CMarkerRequest& request = f.view.requests[0].request;
  EXPECT_EQ(request.page, u"1");
  EXPECT_EQ(request.x, 110);
  EXPECT_EQ(request.y, 110);
  EXPECT_EQ(request.note, u"學而");
  EXPECT_EQ(request.number, 7);
  EXPECT_EQ(marker->GetHighlight(), 1);

  // The icon of the segment (100, 200, 180, 300) spans (360, 400) to (380, 430) at zoom 2.
  for (const LPARAM at : {At(370, 410), At(380, 410), At(370, 430)}) {
    f.tool.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    f.tool.OnMessage(WM_LBUTTONUP, 0, at);
  }
  ASSERT_EQ(f.view.sent.size(), 2u);
  EXPECT_EQ(f.view.sent[1].message, kMsgPageMark);
  EXPECT_EQ(f.view.sent[1].text, u"12");
  EXPECT_EQ(f.view.sent[1].lParam, (370 << 16) | 410);
  EXPECT_EQ(f.view.requests.size(), 1u);
  EXPECT_TRUE(f.view.posted.empty());
}

// Grabbed at its right edge, the one selected glyph's rectangle follows the mouse on that side
// only, and the selection stays.
TEST(SelectToolTest, AnEdgeGrabbedMovesThatSideOfTheDragRectangle) {
  ToolPage page;
  page_test::RecordingView view;
  CSelectTool tool{page.root.get(), kToolSelect, true};
  tool.SetView(&view);
  page.glyphs[1]->SetHighlight(1);

  tool.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(390, 145));
  EXPECT_EQ(page.Highlighted(), std::vector<int32_t>{1});
  tool.OnMessage(WM_MOUSEMOVE, MK_LBUTTON, At(410, 150));
  EXPECT_EQ(tool.GetDragRect(), (RECT{300, 100, 410, 190}));
  ASSERT_FALSE(view.invalidated.empty());
  EXPECT_EQ(view.invalidated.back().area, (RECT{300, 100, 410, 190}));
  tool.OnMessage(WM_LBUTTONUP, 0, At(420, 150));
  EXPECT_EQ(page.Highlighted(), std::vector<int32_t>{1});

  // A corner (left and top, code 5) moves two sides.
  tool.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(301, 101));
  tool.OnMessage(WM_MOUSEMOVE, MK_LBUTTON, At(280, 90));
  EXPECT_EQ(tool.GetDragRect(), (RECT{280, 90, 390, 190}));
}

}  // namespace
