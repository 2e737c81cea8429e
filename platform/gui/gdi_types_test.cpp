/*
 * Checks the colour and rectangle conversions against fixed values as well as against each other,
 * so two mistakes that cancel out in a round trip still show.
 */
#include "platform/gui/gdi_types.h"

#include <gtest/gtest.h>

TEST(GdiColours, ColorRefAndQuadsRoundTripWithRedInTheLowByte) {
  struct Case {
    COLORREF color;
    QColor qt;
    RGBQUAD quad;
  };
  // The last row has a different value in each channel, 0x56 red, 0x34 green and 0x12 blue, so
  // exchanging any two of them fails.
  const Case cases[] = {
      {0x0000FF, QColor(255, 0, 0), RGBQUAD{0, 0, 255, 0}},
      {0xFF0000, QColor(0, 0, 255), RGBQUAD{255, 0, 0, 0}},
      {0x8B8B00, QColor(0, 139, 139), RGBQUAD{139, 139, 0, 0}},
      {0x123456, QColor(0x56, 0x34, 0x12), RGBQUAD{0x12, 0x34, 0x56, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    EXPECT_EQ(ColorRefToQColor(c.color), c.qt);
    EXPECT_EQ(QColorToColorRef(c.qt), c.color);
    EXPECT_EQ(ColorRefToRgbQuad(c.color), c.quad);
    EXPECT_EQ(RgbQuadToColorRef(c.quad), c.color);
    EXPECT_EQ(QRgbToRgbQuad(RgbQuadToQRgb(c.quad)), c.quad);
    EXPECT_EQ(RgbQuadToQRgb(c.quad), c.qt.rgb());
  }
  // A stray high byte (GDI's palette flags) does not change the colour.
  EXPECT_EQ(ColorRefToQColor(0x010000FF), QColor(255, 0, 0));
}

TEST(GdiRects, RightAndBottomAreExclusive) {
  EXPECT_EQ(RectToQRect(RECT{10, 20, 30, 60}), QRect(10, 20, 20, 40));
  EXPECT_EQ(QRectToRect(QRect(10, 20, 20, 40)), (RECT{10, 20, 30, 60}));
  EXPECT_TRUE(IsRectEmpty(RECT{5, 5, 5, 9}));
  // One reversed side is enough: the width is 4, but bottom 5 lies above top 9.
  EXPECT_TRUE(IsRectEmpty(RECT{5, 9, 9, 5}));
  EXPECT_FALSE(IsRectEmpty(RECT{5, 5, 6, 6}));
}
