/*
 * Checks the recording context from both sides: what it writes down and how it measures. The first
 * test makes one or more calls of each drawing kind, changing pen, brush, font and text state in
 * between, and compares the whole description, so order and carried-over state count too. The
 * second fixes the cell metrics and the default clip box.
 */
#include "platform/gui/recording_dc.h"

#include <gtest/gtest.h>

#include "platform/gui/gui_application.h"

namespace {

TEST(RecordingDC, CapturesEachCallWithItsArgumentsAndState) {
  EnsureGuiApplication();
  CBitmap picture;
  ASSERT_TRUE(picture.CreateBitmap(5, 4, 1, 32, nullptr));
  CDC source;
  source.CreateCompatibleDC(nullptr);
  // The bitmap selected before is kept so that it can be selected again at the end, before picture
  // is destroyed.
  CBitmap* previous = source.SelectObject(&picture);

  CRecordingDC dc;
  dc.SelectObject(CPen(PS_SOLID, 2, 0x0000FF));
  dc.MoveTo(0, 0);
  dc.LineTo(10, 10);
  dc.SelectObject(CBrush(0xFF0000));
  dc.Ellipse(1, 2, 3, 4);
  dc.SelectObject(CBrush::Hollow());
  dc.Rectangle(5, 5, 9, 9);
  dc.Arc(0, 0, 8, 8, 0, 0, 0, 0);
  dc.FillSolidRect(RECT{0, 0, 4, 4}, 0x8B8B00);
  CFont font;
  font.CreateFont(20, 0, 900, 0, FW_THIN, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"宋体");
  dc.SelectObject(font);
  dc.SetTextColor(0x2A2AA5);
  dc.TextOut(5, 6, u"國");
  // Only the background mode changes here, so the next text must still show the font and text
  // colour set earlier.
  dc.SetBkMode(TRANSPARENT);
  const RECT clip{0, 0, 30, 30};
  dc.ExtTextOut(7, 8, ETO_CLIPPED, &clip, u"ab");
  dc.StretchBlt(0, 0, 10, 8, &source, 0, 0, 5, 4, SRCCOPY);
  // Position and size go in, but the record holds edges: 5 by 4 at 1,1 becomes 1,1,6,5.
  dc.TransparentBlt(1, 1, 5, 4, &source, 0, 0, 5, 4, 0xFFFFFF);
  dc.StretchBitmap(picture, RECT{0, 0, 20, 20}, RECT{1, 1, 3, 3}, SRCCOPY);

  const std::vector<std::string> expected = {
      "line 0,0-10,10 pen 0/2/0000FF",
      "ellipse 1,2,3,4 pen 0/2/0000FF brush FF0000",
      "rectangle 5,5,9,9 pen 0/2/0000FF brush hollow",
      "arc 0,0,8,8 from 0,0 to 0,0 pen 0/2/0000FF",
      "fill 0,0,4,4 8B8B00",
      "text 5,6 \"國\" font 20/900 fg 2A2AA5 bk FFFFFF opaque",
      "text 7,8 \"ab\" font 20/900 fg 2A2AA5 bk FFFFFF transparent clipped 0,0,30,30",
      "blit StretchBlt 0,0,10,8 from 0,0,5,4 of 5x4",
      "blit TransparentBlt 1,1,6,5 from 0,0,5,4 of 5x4 transparent FFFFFF",
      "blit StretchBitmap 0,0,20,20 from 1,1,3,3 of 5x4",
  };
  EXPECT_EQ(dc.Describe(), expected);
  source.SelectObject(previous);
}

TEST(RecordingDC, MeasuresTextWithFixedSquareCells) {
  CRecordingDC dc;
  CFont font;
  font.CreateFont(30, 0, 0, 0, FW_THIN, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"宋体");
  dc.SelectObject(font);
  // A surrogate pair is one cell.
  EXPECT_EQ(dc.GetTextExtent(u"一\U00020000二"), (SIZE{90, 30}));
  // A default font measures with the default cell.
  dc.SelectObject(CFont());
  EXPECT_EQ(dc.GetTextExtent(u"ab"), (SIZE{2 * kDefaultFontCellHeight, kDefaultFontCellHeight}));
  RECT box;
  EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 100000, 100000}));
}

}  // namespace
