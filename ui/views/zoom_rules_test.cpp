// The zoom commands, the fit values and the drag-scroll ticks as tables.
#include "ui/views/zoom_rules.h"

#include <gtest/gtest.h>

#include <climits>

#include "page/window_messages.h"
#include "ui/platform/command_ids.h"
#include "ui/views/drag_scroll.h"

namespace {

TEST(ZoomRulesTest, EachCommandGivesItsZoom) {
  const CZoomInputs inputs{1.0, 0.7, 0.4};
  const struct {
    int id;
    double zoom;
  } cases[] = {
      {ID_ZOOM_IN, 1.2},        {ID_ZOOM_OUT, 0.8333333333333334},
      {ID_ZOOM_FIT_WIDTH, 0.7}, {ID_ZOOM_FIT_HEIGHT, 0.4},
      {ID_ZOOM_FIT, 0.7},       {ID_ZOOM_100, 1.0},
      {ID_ZOOM_10, 0.1},        {ID_ZOOM_20, 0.2},
      {ID_ZOOM_30, 0.3},        {ID_ZOOM_50, 0.5},
      {ID_ZOOM_150, 1.5},       {ID_ZOOM_300, 3.0},
  };
  for (const auto& entry : cases) {
    const auto zoom = ZoomForCommand(entry.id, inputs);
    ASSERT_TRUE(zoom.has_value()) << entry.id;
    EXPECT_EQ(*zoom, entry.zoom) << entry.id;
  }
  // With the fits the other way round the height wins, so the command follows the larger value and
  // not a fixed side.
  EXPECT_EQ(*ZoomForCommand(ID_ZOOM_FIT, {1.0, 0.3, 0.9}), 0.9);
  EXPECT_FALSE(ZoomForCommand(ID_ZOOM_FIRST - 1, inputs).has_value());
  EXPECT_FALSE(ZoomForCommand(ID_ZOOM_LAST + 1, inputs).has_value());
}

// Feeds each accepted zoom into the next command, as repeated key presses would. Six steps in
// reach 1.2^6 = 2.985984; the seventh asks for about 3.58, which is refused, so the zoom stays
// there for the remaining steps.
TEST(ZoomRulesTest, ZoomingInStopsBelowTheLimitAndZoomingOutEndsAtTheFloor) {
  double zoom = 1.0;
  for (int step = 0; step < 20; ++step) {
    const double next = *ZoomForCommand(ID_ZOOM_IN, {zoom, 0, 0});
    if (AcceptsZoom(next, zoom, false)) zoom = next;
  }
  EXPECT_DOUBLE_EQ(zoom, 2.985984);
  // 4.5 x 1.2 = 5.4 is cut to the command's own ceiling, which lies above the view's limit.
  EXPECT_EQ(*ZoomForCommand(ID_ZOOM_IN, {4.5, 0, 0}), 5.0);

  zoom = 1.0;
  for (int step = 0; step < 40; ++step) {
    const double next = *ZoomForCommand(ID_ZOOM_OUT, {zoom, 0, 0});
    if (AcceptsZoom(next, zoom, false)) zoom = next;
  }
  // Sixteen steps out reach about 0.0541. The next would be 0.0451, is raised to the floor and is
  // still taken, being more than 0.001 away. Later steps ask for the same value and change
  // nothing.
  EXPECT_EQ(zoom, kMinViewZoom);
}

TEST(ZoomRulesTest, SmallChangesAreTakenOnlyWhenForced) {
  // In doubles 1.001 - 1.0 comes out just under 0.001, and the comparison is strict.
  EXPECT_FALSE(AcceptsZoom(1.001, 1.0, false));
  EXPECT_TRUE(AcceptsZoom(1.001, 1.0, true));
  EXPECT_TRUE(AcceptsZoom(1.0011, 1.0, false));
  EXPECT_FALSE(AcceptsZoom(0.0499, 1.0, true));
  EXPECT_FALSE(AcceptsZoom(3.0001, 1.0, true));
  // The limit itself is accepted; only values beyond it are refused.
  EXPECT_TRUE(AcceptsZoom(kMaxViewZoom, 1.0, false));
}

TEST(ZoomRulesTest, FitKeepsTheWideOrNarrowMargin) {
  // 800 x 600 over a 400 x 600 page: 2.0 across against 1.0 down, so the page is wide.
  EXPECT_DOUBLE_EQ(FitWidthZoom(800, 600, 400, 600), 796.0 / 400);
  // The margin follows the wide or narrow choice and not the side being fitted, so the height also
  // loses 4 here.
  EXPECT_DOUBLE_EQ(FitHeightZoom(800, 600, 400, 600), 596.0 / 600);
  // A tall window: narrow, 24 pixels of margin.
  EXPECT_DOUBLE_EQ(FitWidthZoom(400, 900, 400, 600), 376.0 / 400);
  // 1.0 across against 1.5 down is narrow, so the height loses 24 as well.
  EXPECT_DOUBLE_EQ(FitHeightZoom(400, 900, 400, 600), 876.0 / 600);
  // An empty page counts as 1 x 1.
  EXPECT_DOUBLE_EQ(FitWidthZoom(100, 50, 0, 0), 96.0);
}

TEST(ZoomRulesTest, ZoomedLengthsStayInRange) {
  EXPECT_EQ(ZoomedLength(600, 0.5), 300);
  // 2.7 is truncated to 2, not rounded to 3.
  EXPECT_EQ(ZoomedLength(3, 0.9), 2);
  EXPECT_EQ(ZoomedLength(INT32_MAX, 3.0), INT32_MAX);
  EXPECT_EQ(ZoomedLength(INT32_MIN, 3.0), INT32_MIN);
}

TEST(DragScrollTest, EdgesPostLinesBackOnlyWhenScrolledAndOnAlways) {
  const SIZE client{300, 200};
  using M = std::vector<CScrollMessage>;
  // One end message closes every non-empty list, and it is a WM_VSCROLL even when only a
  // horizontal line was posted.
  const CScrollMessage end{WM_VSCROLL, SB_ENDSCROLL};
  EXPECT_EQ(DragScrollMessages({5, 100}, client, {0, 0}), M{});
  // The left edge looks at the horizontal offset alone: 0 gives nothing, 1 is enough for a line
  // back.
  EXPECT_EQ(DragScrollMessages({5, 100}, client, {1, 0}), (M{{WM_HSCROLL, SB_LINELEFT}, end}));
  EXPECT_EQ(DragScrollMessages({150, 5}, client, {0, 0}), M{});
  EXPECT_EQ(DragScrollMessages({150, 5}, client, {0, 7}), (M{{WM_VSCROLL, SB_LINEUP}, end}));
  EXPECT_EQ(DragScrollMessages({295, 100}, client, {0, 0}), (M{{WM_HSCROLL, SB_LINERIGHT}, end}));
  EXPECT_EQ(DragScrollMessages({150, 195}, client, {0, 0}), (M{{WM_VSCROLL, SB_LINEDOWN}, end}));
  // In a corner both directions scroll, horizontal first, with a single end message after them.
  EXPECT_EQ(DragScrollMessages({295, 195}, client, {9, 9}),
            (M{{WM_HSCROLL, SB_LINERIGHT}, {WM_VSCROLL, SB_LINEDOWN}, end}));
  EXPECT_EQ(DragScrollMessages({150, 100}, client, {9, 9}), M{});
  // Exactly at 20 pixels from an edge is not near it.
  EXPECT_EQ(DragScrollMessages({20, 20}, client, {9, 9}), M{});
  // The far edges are strict too: 300 - 20 = 280 and 200 - 20 = 180 post nothing.
  EXPECT_EQ(DragScrollMessages({280, 180}, client, {9, 9}), M{});
}

}  // namespace
