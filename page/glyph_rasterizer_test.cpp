#include "page/glyph_rasterizer.h"

#include <gtest/gtest.h>

#include "platform/gui/gui_application.h"

namespace {

class GlyphRasterizer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
  CGlyphRasterizer m_rasterizer;
};

constexpr char16_t kFace[] = u"宋体";

TEST_F(GlyphRasterizer, IdeographsKeepTheCellCornerWithoutDrawing) {
  EXPECT_EQ(m_rasterizer.AlignGlyph(kFace, u'\u4E00', 10, 20, 110, 120, true, 100), (POINT{10, 20}));
  EXPECT_EQ(m_rasterizer.AlignGlyph(kFace, u'\u9FA4', 10, 20, 110, 120, false, 100), (POINT{10, 20}));
  EXPECT_TRUE(m_rasterizer.GetRecords().empty());
  // The bounds themselves are measured.
  m_rasterizer.AlignGlyph(kFace, u'\u3400', 10, 20, 110, 120, true, 100);
  m_rasterizer.AlignGlyph(kFace, u'\u9FA5', 10, 20, 110, 120, true, 100);
  EXPECT_EQ(m_rasterizer.GetRecords().size(), 2u);
}

// The ideographic full stop sits in the lower left of a horizontal font's cell; in a vertical
// cell its ink centre goes to three quarters of the width and half the height.
TEST_F(GlyphRasterizer, TheFullStopMovesToTheUpperRightOfAVerticalCell) {
  const POINT p = m_rasterizer.AlignGlyph(kFace, u'\u3002', 0, 0, 100, 100, true, 100);
  ASSERT_EQ(m_rasterizer.GetRecords().size(), 1u);
  const CGlyphInkRecord& r = m_rasterizer.GetRecords()[0];
  EXPECT_EQ(r.height, 127);            // the 128-pixel cell, capped
  EXPECT_LE(r.width, 127);             // the advance
  EXPECT_LT(r.inkRight, r.width / 2);  // left half
  EXPECT_GT(r.inkTop, 64);             // lower half
  EXPECT_LT(r.inkLeft, r.inkRight);
  EXPECT_LT(r.inkTop, r.inkBottom);
  const auto scaled = [](int v) { return static_cast<int>(v * 100.0 / 127); };  // the larger of width and height
  EXPECT_EQ(
      p, (POINT{75 - (scaled(r.inkLeft) + scaled(r.inkRight)) / 2, 50 - (scaled(r.inkTop) + scaled(r.inkBottom)) / 2}));
  EXPECT_GT(p.x, 40);
  EXPECT_LT(p.y, 0);
}

// Punctuation in vertical text keeps a cell half as wide as its font: the ink box scales with
// the font it is drawn in, so the stop lands inside the narrow cell.
TEST_F(GlyphRasterizer, TheInkScalesWithTheFontNotTheCell) {
  const POINT p = m_rasterizer.AlignGlyph(kFace, u'\u3002', 0, 0, 50, 100, true, 100);
  const CGlyphInkRecord& r = m_rasterizer.GetRecords().at(0);
  const auto scaled = [](int v) { return static_cast<int>(v * 100.0 / 127); };
  EXPECT_EQ(
      p, (POINT{37 - (scaled(r.inkLeft) + scaled(r.inkRight)) / 2, 50 - (scaled(r.inkTop) + scaled(r.inkBottom)) / 2}));
  EXPECT_GE(p.x + scaled(r.inkLeft), 0);
  EXPECT_LE(p.x + scaled(r.inkRight), 50);
  EXPECT_GE(p.y + scaled(r.inkTop), 0);
  EXPECT_LE(p.y + scaled(r.inkBottom), 100);
}

TEST_F(GlyphRasterizer, ASpaceHasTheWholeCellAsItsInk) {
  m_rasterizer.AlignGlyph(kFace, u' ', 0, 0, 100, 100, true, 100);
  ASSERT_EQ(m_rasterizer.GetRecords().size(), 1u);
  const CGlyphInkRecord& r = m_rasterizer.GetRecords()[0];
  EXPECT_EQ(r.character, u' ');
  EXPECT_EQ(r.inkLeft, 0);
  EXPECT_EQ(r.inkRight, 127);
  EXPECT_EQ(r.inkTop, r.height - 127);
  EXPECT_EQ(r.inkBottom, r.height);
}

// Vertical: the ink centre of a stop at three quarters of the width, of everything else at half.
// Horizontal: the top edge, wide ink (a dash) pulled left by its centre, the rest to the right.
TEST_F(GlyphRasterizer, PlacementFollowsTheKindOfCharacter) {
  const struct {
    char16_t ch;
    int inkCentre;
  } vertical[] = {{u'\uFF0C', 275}, {u'!', 275}, {u'\u300C', 250}, {u'A', 250}};
  for (const auto& c : vertical) {
    const POINT p = m_rasterizer.AlignGlyph(kFace, c.ch, 200, 300, 300, 400, true, 127);
    const CGlyphInkRecord& r = m_rasterizer.GetRecords().back();  // drawn at 127: the scale is 1
    EXPECT_EQ(p.x + (r.inkLeft + r.inkRight) / 2, c.inkCentre) << static_cast<int>(c.ch);
    EXPECT_EQ(p.y + (r.inkTop + r.inkBottom) / 2, 350) << static_cast<int>(c.ch);
  }
  const POINT dash = m_rasterizer.AlignGlyph(kFace, u'\u2014', 200, 300, 300, 400, false, 100);
  EXPECT_LT(dash.x, 200);
  EXPECT_EQ(dash.y, 300);
  const POINT comma = m_rasterizer.AlignGlyph(kFace, u'\uFF0C', 200, 300, 300, 400, false, 100);
  EXPECT_GT(comma.x, 200);
  EXPECT_EQ(comma.y, 300);
}

TEST_F(GlyphRasterizer, RecordsAreKeptPerFace) {
  m_rasterizer.AlignGlyph(kFace, u'\u3002', 0, 0, 100, 100, true, 100);
  m_rasterizer.AlignGlyph(kFace, u'\u3001', 0, 0, 100, 100, true, 100);
  const CGlyphInkRecord stop = m_rasterizer.GetRecords()[0];
  m_rasterizer.AlignGlyph(kFace, u'\u3002', 0, 0, 50, 50, false, 50);
  EXPECT_EQ(m_rasterizer.GetRecords().size(), 2u);  // measured once
  m_rasterizer.AlignGlyph(u"Noto Sans CJK SC", u'\u3001', 0, 0, 100, 100, true, 100);
  ASSERT_EQ(m_rasterizer.GetRecords().size(), 1u);  // a new face starts again
  EXPECT_EQ(m_rasterizer.GetRecords()[0].character, u'\u3001');
  m_rasterizer.AlignGlyph(kFace, u'\u3002', 0, 0, 100, 100, true, 100);
  EXPECT_EQ(m_rasterizer.GetRecords().back(), stop);  // the same drawing gives the same box
}

}  // namespace
