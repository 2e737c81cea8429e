/*
 * Checks MapTabScroll with a lambda in place of the page holder, so that both the resulting
 * position and the zoom and flag it asks with can be compared.
 */
#include "ui/frame/scroll_mapping.h"

#include <gtest/gtest.h>

#include "ui/platform/command_state.h"

namespace {

struct Case {
  const char* name;
  TabKind previousKind;
  TabKind newKind;
  bool tabChanged;
  std::optional<QPoint> expected;
  double expectedZoom;  // the zoom the page position is asked at
  // -1 means that the page position must not be asked for at all; expectedZoom is then not
  // compared.
  int expectedFlag;
};

// The previous view shows page position (25, 10) at its scroll position (100, 41).
TEST(ScrollMappingTest, MapsThePlaceBetweenThePrintedAndTheFlowedViews) {
  // From vertical text to flowed, the flowed zoom applies and no width comes off: 0.5 * 25 = 12.5
  // cut to 12, and 0.5 * 10 = 5.
  const Case cases[] = {
      // 1.5 * 25 - 30 = 7.5 cut to 7, and 1.5 * 10 = 15: the client width comes off x only.
      {"flowed to vertical text", TabKind::kFlowedText, TabKind::kVerticalText, true, QPoint(7, 15), 0.5, 0},
      {"flowed to the page pictures", TabKind::kFlowedText, TabKind::kPagePicture, true, QPoint(7, 15), 0.5, 0},
      {"vertical text to flowed", TabKind::kVerticalText, TabKind::kFlowedText, true, QPoint(12, 5), 1.5, 1},
      {"vertical text to the page pictures", TabKind::kVerticalText, TabKind::kPagePicture, true, QPoint(100, 41), 0,
       -1},
      {"the same printed view again", TabKind::kVerticalText, TabKind::kVerticalText, false, std::nullopt, 0, -1},
      {"flowed again", TabKind::kFlowedText, TabKind::kFlowedText, false, std::nullopt, 0, -1},
      {"to the result page", TabKind::kVerticalText, TabKind::kResult, true, std::nullopt, 0, -1},
      {"from the result page", TabKind::kResult, TabKind::kVerticalText, true, std::nullopt, 0, -1},
  };
  for (const Case& c : cases) {
    // The last three values are the client width 30, the printed zoom 1.5 and the flowed zoom 0.5.
    CTabChange change{c.previousKind, c.newKind, c.tabChanged, QPoint(100, 41), 30, 1.5, 0.5};
    double askedZoom = 0;
    // MapTabScroll passes 0 or 1, so a -1 left here shows that the callback did not run.
    int askedFlag = -1;
    const auto textPos = [&](double zoom, QPoint scroll, int flag) -> std::optional<QPoint> {
      askedZoom = zoom;
      askedFlag = flag;
      EXPECT_EQ(scroll, QPoint(100, 41));
      return QPoint(25, 10);
    };
    EXPECT_EQ(MapTabScroll(change, textPos), c.expected) << c.name;
    EXPECT_EQ(askedFlag, c.expectedFlag) << c.name;
    if (c.expectedFlag >= 0) {
      EXPECT_EQ(askedZoom, c.expectedZoom) << c.name;
    }
  }
}

// Treating the missing position as (0, 0) would give (-10, 0) in the first call and (0, 0) in the
// second, so both calls would notice it.
TEST(ScrollMappingTest, NoPagePositionKeepsTheNewViewWhereItIs) {
  const auto none = [](double, QPoint, int) -> std::optional<QPoint> { return std::nullopt; };
  EXPECT_EQ(MapTabScroll({TabKind::kFlowedText, TabKind::kVerticalText, true, QPoint(5, 5), 10, 1, 1}, none),
            std::nullopt);
  EXPECT_EQ(MapTabScroll({TabKind::kPagePicture, TabKind::kFlowedText, true, QPoint(5, 5), 10, 1, 1}, none),
            std::nullopt);
}

}  // namespace
