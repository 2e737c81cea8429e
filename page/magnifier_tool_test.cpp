/*
 * Drives the magnifier with window messages and checks what it repaints and what it paints.
 * LensHost supplies generated pictures, LensFixture joins a page, a recording view and the tool,
 * and PaintedPage is a green surface to draw the lens on. The movement tests read the recorded
 * invalidations and the drag end; the drawing tests call DrawOverlay and then compare single
 * pixels, each colour telling which layer won.
 */
#include "page/magnifier_tool.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "page/page_tool_host.h"
#include "page/test_tool_page.h"
#include "page/window_messages.h"
#include "platform/gui/gui_application.h"

namespace {

using tool_test::At;
using tool_test::ToolPage;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

using MaskShape = std::function<bool(int x, int y)>;

std::string Describe(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// Builds a mono image, because LoadPictures refuses a lens mask that is not one bit per pixel. In
// such an image setPixel takes a colour table index, so 1 is white and marks the shape.
bool LoadMask(int width, int height, const MaskShape& shape, CBitmap* bitmap) {
  QImage mask(width, height, QImage::Format_Mono);
  mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      mask.setPixel(x, y, shape(x, y) ? 1 : 0);
    }
  }
  return bitmap->FromImage(mask);
}

// The magnifier's pictures: a blue frame picture, and masks of the lens size with the shapes.
class LensHost : public CPageToolHost {
 public:
  LensHost(int width, int height, MaskShape lens, MaskShape frame)
      : m_width(width), m_height(height), m_lens(std::move(lens)), m_frame(std::move(frame)) {}
  CMarkerStore* GetMarkerStore() override { return nullptr; }
  CString GetLocationKey() const override { return CString(); }
  bool LoadToolPicture(ToolPicture which, CBitmap* bitmap) override {
    switch (which) {
      case ToolPicture::kFrame: {
        QImage frame(m_width, m_height, QImage::Format_RGB32);
        frame.fill(ColorRefToQColor(kBlue));
        return bitmap->FromImage(frame);
      }
      case ToolPicture::kLensMask: return LoadMask(m_width, m_height, m_lens, bitmap);
      case ToolPicture::kFrameMask: return LoadMask(m_width, m_height, m_frame, bitmap);
    }
    return false;
  }

 private:
  int m_width;
  int m_height;
  MaskShape m_lens;
  MaskShape m_frame;
};

// A leaf that paints its rectangle red.
class RedLeaf : public page_test::TestLeaf {
 public:
  RedLeaf() : TestLeaf(kElementPlain) {}
  // Fills unscaled page units, which equal display units at the lens's zoom of 1. The clip and
  // pass are ignored; only the arrangement flag chooses the rectangle.
  int32_t Draw(CDC* dc, const RECT&, int32_t, int32_t flags) override {
    dc->FillSolidRect(GetRect((flags & kDrawArrangementA) != 0), kRed);
    return 1;
  }
};

// The order of the members matters: the tool is built from page.root and points to the view, so it
// comes last and is destroyed first. The host is not owned and has to outlive the fixture; it may
// be null.
struct LensFixture {
  ToolPage page;
  page_test::RecordingView view;
  CMagnifierTool tool{page.root.get(), kToolMagnifier, true};

  explicit LensFixture(CPageToolHost* host) {
    tool.SetView(&view);
    tool.SetHost(host);
  }
};

TEST(MagnifierToolTest, TheLensBoxIsTheMaskSizeAroundThePointUsingItsHeight) {
  LensHost host(
      40, 20, [](int, int) { return true; }, [](int, int) { return false; });
  LensFixture f(&host);
  f.page.root->SetZoom(2.0);
  f.view.scroll = POINT{10, 10};

  // Client (90, 90) is page (50, 50), shown at client (90, 90) again.
  f.tool.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(90, 90));
  EXPECT_EQ(f.tool.GetLensSize(), (SIZE{40, 20}));
  ASSERT_EQ(f.view.invalidated.size(), 1u);
  // Half of 40 is 20 and half of 20 is 10, so the box runs from 90 - 20 to 90 + 20 + 1 across and
  // from 90 - 10 to 90 + 10 + 1 down. The unequal sides would expose a width used as a height.
  EXPECT_EQ(f.view.invalidated[0].area, (RECT{70, 80, 111, 101}));
  EXPECT_FALSE(f.view.invalidated[0].erase);
}

// The page is (0, 0, 420, 420): the lens follows on it, never on its top edge or outside (client
// -1 rounds to page 0, so the first point left of the page is -2).
TEST(MagnifierToolTest, TheLensFollowsTheMouseOnlyOnThePage) {
  LensHost host(
      20, 20, [](int, int) { return true; }, [](int, int) { return false; });
  struct Case {
    int32_t x;
    int32_t y;
    bool follows;
  };
  // With a page of 420, 419 is the last point inside and 420 the first outside. Column 0 counts as
  // on the page but row 0 does not, so y starts at 1.
  const Case cases[] = {{50, 50, true},   {0, 50, true},  {419, 419, true}, {50, 1, true},   {-2, 50, false},
                        {420, 50, false}, {50, 0, false}, {50, -5, false},  {50, 420, false}};
  for (const Case& c : cases) {
    // A new fixture for each case keeps the drag end at its starting 0, which is what an ignored
    // move must leave behind.
    LensFixture f(&host);
    EXPECT_EQ(f.tool.OnMessage(WM_MOUSEMOVE, 0, At(c.x, c.y)), c.follows ? 1 : 0) << Describe(c.x, c.y);
    EXPECT_EQ(f.view.invalidated.size(), c.follows ? 1u : 0u) << Describe(c.x, c.y);
    EXPECT_EQ(f.tool.GetDragRect().right, c.follows ? c.x : 0);
    // The cursor is shown whether or not the lens moved.
    EXPECT_EQ(f.view.cursors.size(), 1u);
  }

  // The old and the new lens repainted as one area.
  LensFixture f(&host);
  f.tool.OnMessage(WM_MOUSEMOVE, 0, At(50, 50));
  f.tool.OnMessage(WM_MOUSEMOVE, 0, At(100, 60));
  ASSERT_EQ(f.view.invalidated.size(), 2u);
  // The boxes are (40, 40, 61, 61) around the first point and (90, 50, 111, 71) around the second;
  // this is their union.
  EXPECT_EQ(f.view.invalidated[1].area, (RECT{40, 40, 111, 71}));
}

TEST(MagnifierToolTest, ADoubleClickSwitchesTheLensOffAndOn) {
  LensHost host(
      20, 20, [](int, int) { return true; }, [](int, int) { return false; });
  LensFixture f(&host);
  EXPECT_TRUE(f.tool.IsActive());
  f.tool.OnMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(50, 50));
  EXPECT_FALSE(f.tool.IsActive());
  EXPECT_EQ(f.tool.OnMessage(WM_MOUSEMOVE, 0, At(80, 80)), 0);
  // Off, it still follows while a button is down.
  f.tool.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(80, 80));
  EXPECT_EQ(f.tool.OnMessage(WM_MOUSEMOVE, MK_LBUTTON, At(90, 90)), 1);
  f.tool.OnMessage(WM_LBUTTONUP, 0, At(95, 95));
  // The release itself moves the lens from 90 to 95 although it is off, because the move is
  // handled before the button is let go.
  EXPECT_EQ(f.tool.GetDragRect().right, 95);
  EXPECT_FALSE(f.tool.IsPressed());
  f.tool.OnMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(50, 50));
  EXPECT_TRUE(f.tool.IsActive());
}

// The painted page (green, 200 x 200 display units) and the magnifier at page (50, 50) with
// the page at zoom 2: a red square at page (40, 40, 60, 60) fills the 20 x 20 lens at zoom 1.
struct PaintedPage {
  // Declared before the context, so that the bitmap still exists when the context holding it is
  // destroyed.
  CBitmap surface;
  CDC target;

  PaintedPage() {
    EnsureGuiApplication();  // the page draws with fonts and the screen's size
    target.CreateCompatibleDC(nullptr);
    surface.CreateBitmap(200, 200, 1, 32, nullptr);
    target.SelectObject(&surface);
    target.FillSolidRect(RECT{0, 0, 200, 200}, kGreen);
  }
  COLORREF Pixel(int x, int y) const { return QColorToColorRef(QColor(surface.GetImage().pixel(x, y))); }
  bool AllGreen() const {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (Pixel(x, y) != kGreen) return false;
      }
    }
    return true;
  }
};

TEST(MagnifierToolTest, TheLensShowsThePageAtZoomOneThroughItsMaskUnderItsFrame) {
  // The lens shows in its left half; the frame is its top row.
  LensHost host(
      20, 20, [](int x, int) { return x < 10; }, [](int, int y) { return y == 0; });
  LensFixture f(&host);
  // The leaf matches the lens's view exactly: the drag end 50 less half of 20 is 40, and 40 + 20
  // is 60.
  page_test::Add(f.page.root.get(), {40, 40, 60, 60}, std::make_unique<RedLeaf>());
  f.page.root->SetZoom(2.0);
  f.tool.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100));

  PaintedPage painted;
  f.tool.DrawOverlay(&painted.target, RECT{0, 0, 200, 200}, 13, kDrawArrangementA);
  painted.target.DeleteDC();
  // Drawing sets the root's zoom to 1 for a while; the page must get its own zoom back.
  EXPECT_EQ(f.page.root->GetZoom(), 2.0);

  // The lens box starts at (90, 90).
  struct Expected {
    int x;
    int y;
    COLORREF color;
  };
  // Mask column 9 falls on x = 99 and column 10 on x = 100, so red ends and green begins there.
  // Mask row 0 falls on y = 90, where the frame covers both halves. The invalidated box is 21 wide
  // but only 20 pixels are copied, so 110 stays green.
  const Expected pixels[] = {
      {90, 91, kRed},    {99, 109, kRed},                                          // the page through the mask
      {100, 91, kGreen}, {109, 109, kGreen},                                       // the screen where the mask is clear
      {90, 90, kBlue},   {109, 90, kBlue},                                         // the frame
      {89, 95, kGreen},  {110, 95, kGreen},  {95, 89, kGreen}, {95, 110, kGreen},  // outside
  };
  for (const Expected& e : pixels) {
    EXPECT_EQ(painted.Pixel(e.x, e.y), e.color) << Describe(e.x, e.y);
  }
}

TEST(MagnifierToolTest, NothingIsDrawnOffThePageOnItsTopEdgeWhileOffOrWithoutPictures) {
  LensHost host(
      20, 20, [](int, int) { return true; }, [](int, int) { return true; });
  struct Case {
    const char* name;
    CPageToolHost* host;
    std::function<void(CMagnifierTool&)> act;
  };
  // Both masks are set everywhere and the leaf covers the area, so a lens drawn in error would
  // leave pixels that are not green. The presses store their point even off the page, which leaves
  // the refusal to DrawOverlay. The double click puts the lens on the page, so only the off state
  // stops it there, and the null host keeps the pictures from loading.
  const Case cases[] = {
      {"on the top edge", &host, [](CMagnifierTool& t) { t.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 0)); }},
      {"left of the page", &host, [](CMagnifierTool& t) { t.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(-2, 100)); }},
      {"switched off", &host,
       [](CMagnifierTool& t) {
         t.OnMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(100, 100));
         t.OnMessage(WM_MOUSEMOVE, 0, At(120, 120));
       }},
      {"no pictures", nullptr, [](CMagnifierTool& t) { t.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100)); }},
  };
  for (const Case& c : cases) {
    LensFixture f(c.host);
    page_test::Add(f.page.root.get(), {0, 0, 400, 400}, std::make_unique<RedLeaf>());
    c.act(f.tool);
    PaintedPage painted;
    f.tool.DrawOverlay(&painted.target, RECT{0, 0, 200, 200}, 13, kDrawArrangementA);
    painted.target.DeleteDC();
    EXPECT_TRUE(painted.AllGreen()) << c.name;
  }
}

}  // namespace
