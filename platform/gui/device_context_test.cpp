#include "platform/gui/device_context.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gui/gui_application.h"
#include "platform/gui/recording_dc.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;

CFont MakeFont(int height, int escapement = 0, int weight = FW_THIN, const CString& face = u"宋体") {
  CFont font;
  font.CreateFont(height, 0, escapement, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
  return font;
}

// A memory context over a white 32-bit canvas.
class DeviceContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  void SetUp() override {
    ASSERT_TRUE(m_canvas.CreateBitmap(400, 400, 1, 32, nullptr));
    ASSERT_TRUE(m_dc.CreateCompatibleDC(nullptr));
    ASSERT_NE(m_dc.SelectObject(&m_canvas), nullptr);
    m_dc.FillSolidRect(RECT{0, 0, 400, 400}, kWhite);
  }
  void TearDown() override { m_dc.DeleteDC(); }

  COLORREF Pixel(int x, int y) const { return QColorToColorRef(m_canvas.GetImage().pixelColor(x, y)); }

  // The smallest rectangle holding every pixel that is not white; empty when none.
  QRect Ink() const {
    QRect bounds;
    const QImage& image = m_canvas.GetImage();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) bounds |= QRect(x, y, 1, 1);
      }
    }
    return bounds;
  }

  CBitmap m_canvas;
  CDC m_dc;
};

TEST_F(DeviceContextTest, FontHeightIsTheCellHeight) {
  for (int height : {9, 16, 30, 57, 100, 301}) {
    SCOPED_TRACE(height);
    m_dc.SelectObject(MakeFont(height));
    TEXTMETRIC metrics;
    ASSERT_TRUE(m_dc.GetTextMetrics(&metrics));
    EXPECT_NEAR(metrics.tmAscent + metrics.tmDescent, height, 1);
    EXPECT_NEAR(m_dc.GetTextExtent(u"國").cy, height, 1);
  }
  // A negative height is the em: the cell is taller.
  m_dc.SelectObject(MakeFont(-100));
  TEXTMETRIC em;
  m_dc.GetTextMetrics(&em);
  EXPECT_GT(em.tmHeight, 110);
}

TEST_F(DeviceContextTest, AHeightNoDeviceDrawsIsClampedEitherWay) {
  for (int height : {INT32_MIN, -kMaxFontHeight - 1, kMaxFontHeight + 1, INT32_MAX}) {
    SCOPED_TRACE(height);
    CFont font = MakeFont(height);
    EXPECT_EQ(font.GetHeight(), height < 0 ? -kMaxFontHeight : kMaxFontHeight);
    m_dc.SelectObject(font);
    EXPECT_GT(m_dc.GetTextExtent(u"國").cx, 0);
  }
}

TEST_F(DeviceContextTest, SongTiIsTheNotoSerifFaceAndWeight100IsRegular) {
  struct Case {
    int weight;
    QFont::Weight expected;
  };
  for (const Case& c : {Case{FW_THIN, QFont::Normal}, Case{FW_DONTCARE, QFont::Normal}, Case{FW_NORMAL, QFont::Normal},
                        Case{FW_BOLD, QFont::Bold}}) {
    SCOPED_TRACE(c.weight);
    const QFontInfo info(MakeFont(40, 0, c.weight).ToQFont());
    EXPECT_EQ(info.family(), QStringLiteral("Noto Serif CJK SC"));
    EXPECT_EQ(info.weight(), c.expected);
  }
}

TEST_F(DeviceContextTest, TextCellStartsAtThePointAndIsFilledInOpaqueMode) {
  m_dc.SelectObject(MakeFont(40));
  m_dc.SetBkColor(kRed);
  ASSERT_EQ(m_dc.GetBkMode(), OPAQUE);  // GDI's initial mode
  const SIZE cell = m_dc.GetTextExtent(u"國一");
  ASSERT_TRUE(m_dc.TextOut(50, 60, u"國一"));
  EXPECT_EQ(Pixel(50, 60), kRed);
  EXPECT_EQ(Pixel(50 + cell.cx - 1, 60 + cell.cy - 1), kRed);
  EXPECT_EQ(Pixel(49, 60), kWhite);
  EXPECT_EQ(Pixel(50, 59), kWhite);
  EXPECT_EQ(Pixel(50 + cell.cx, 60 + cell.cy), kWhite);
  EXPECT_EQ(Ink(), QRect(50, 60, cell.cx, cell.cy));

  // Transparent mode leaves the background; the ink stays inside the cell.
  m_dc.FillSolidRect(RECT{0, 0, 400, 400}, kWhite);
  m_dc.SetBkMode(TRANSPARENT);
  m_dc.TextOut(50, 60, u"國一");
  const QRect ink = Ink();
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_TRUE(QRect(50, 60, cell.cx, cell.cy).contains(ink));
  EXPECT_NE(Pixel(50, 60), kRed);
}

// Pens and shaped texts are kept between calls: each change of colour, pen or font must still
// show on the very next draw, also when it changes back.
TEST_F(DeviceContextTest, ColourPenAndFontChangesShowOnTheNextDraw) {
  m_dc.SetBkMode(TRANSPARENT);
  const CFont small = MakeFont(20);
  const CFont large = MakeFont(40);
  struct Step {
    COLORREF color;
    const CFont* font;
    int height;
  };
  int x = 10;
  for (const Step& step : {Step{kRed, &small, 20}, Step{kBlue, &small, 20}, Step{kRed, &large, 40},
                           Step{kRed, &small, 20}, Step{0, &large, 40}}) {
    SCOPED_TRACE(x);
    m_dc.SetTextColor(step.color);
    m_dc.SelectObject(*step.font);
    const SIZE cell = m_dc.GetTextExtent(u"■");
    EXPECT_NEAR(cell.cy, step.height, 1);
    m_dc.TextOut(x, 10, u"■");
    EXPECT_EQ(Pixel(x + cell.cx / 2, 10 + cell.cy / 2), step.color);
    x += cell.cx + 5;
  }
  int y = 100;
  for (const CPen& pen :
       {CPen(PS_SOLID, 1, kRed), CPen(PS_SOLID, 5, kRed), CPen(PS_SOLID, 5, kBlue), CPen(PS_SOLID, 1, kRed)}) {
    SCOPED_TRACE(y);
    m_dc.SelectObject(pen);
    m_dc.MoveTo(10, y);
    m_dc.LineTo(200, y + 50);  // slanted: drawn with the Qt pen
    int covered = 0;           // pixels of the column through the line's middle in the pen's colour
    for (int row = y + 15; row < y + 35; ++row) covered += Pixel(105, row) == pen.GetColor() ? 1 : 0;
    EXPECT_EQ(covered > 2, pen.GetWidth() > 1) << covered;
    EXPECT_GE(covered, 1);
    y += 60;
  }
}

TEST_F(DeviceContextTest, EscapementTurnsTheLineCounterClockwiseAboutTheCellCorner) {
  // The line runs from the point: right for 0, up for 900, left for 1800, down for 2700; the
  // cell's top edge stays on the point, so for 900 the characters lie right of the line's start.
  struct Case {
    int escapement;
    QRect region;  // where the ink must lie, around the point (200, 200)
    bool alongX;   // the line's direction
  };
  const int h = 30;
  const Case cases[] = {
      {0, QRect(200, 200, 200, h), true},
      {900, QRect(200, 0, h, 200), false},
      {1800, QRect(0, 200 - h, 200, h), true},
      {2700, QRect(200 - h, 200, h, 200), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escapement);
    m_dc.FillSolidRect(RECT{0, 0, 400, 400}, kWhite);
    m_dc.SetBkMode(TRANSPARENT);
    m_dc.SelectObject(MakeFont(h, c.escapement));
    m_dc.TextOut(200, 200, u"一二三國");
    const QRect ink = Ink();
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(c.region.adjusted(-1, -1, 1, 1).contains(ink))
        << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    EXPECT_GT(c.alongX ? ink.width() : ink.height(), 2 * h);
  }
}

TEST_F(DeviceContextTest, ExtTextOutClipsAndFillsItsRectangle) {
  m_dc.SelectObject(MakeFont(40));
  m_dc.SetBkMode(TRANSPARENT);
  m_dc.SetBkColor(kBlue);
  const RECT clip{100, 100, 120, 140};
  ASSERT_TRUE(m_dc.ExtTextOut(100, 100, ETO_CLIPPED, &clip, u"國國國"));
  EXPECT_TRUE(RectToQRect(clip).contains(Ink()));
  ASSERT_TRUE(m_dc.ExtTextOut(10, 10, ETO_OPAQUE, &clip, u"一"));
  EXPECT_EQ(Pixel(clip.left, clip.top), kBlue);
  EXPECT_EQ(Pixel(clip.right - 1, clip.bottom - 1), kBlue);

  // Clipped to its own ink, a mark's opaque cell is still cut at the clip.
  m_dc.FillSolidRect(RECT{0, 0, 400, 400}, kWhite);
  ASSERT_TRUE(m_dc.TextOut(200, 200, u"、"));
  const QRect ink = Ink();
  m_dc.FillSolidRect(RECT{0, 0, 400, 400}, kWhite);
  m_dc.SetBkMode(OPAQUE);
  const RECT inkClip{ink.left(), ink.top(), ink.right() + 1, ink.bottom() + 1};
  ASSERT_TRUE(m_dc.ExtTextOut(200, 200, ETO_CLIPPED, &inkClip, u"、"));
  EXPECT_EQ(Ink(), RectToQRect(inkClip));
}

// A clipped text leaves every pixel outside its rectangle as it was, and inside draws what the
// text unclipped draws there, whether the glyph spills over one edge, several or the canvas's.
TEST_F(DeviceContextTest, ClippedTextChangesOnlyItsRectangle) {
  const auto pattern = [this] {
    QImage& image = *m_canvas.GetSurface();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, 0xFF000000u | ((x * 7) ^ (y * 13)) << 8 | x);
    }
  };
  m_dc.SelectObject(MakeFont(60));
  m_dc.SetTextColor(kBlue);
  m_dc.SetBkColor(kRed);
  const POINT at{20, 30};
  const RECT clips[] = {{20, 30, 50, 90}, {35, 45, 60, 70}, {0, 0, 45, 50}, {10, 60, 400, 400}};
  for (const int mode : {TRANSPARENT, OPAQUE}) {
    m_dc.SetBkMode(mode);
    pattern();
    m_dc.TextOut(at.x, at.y, u"國");
    const QImage whole = m_canvas.GetImage().copy();
    for (const RECT& clip : clips) {
      SCOPED_TRACE(testing::Message() << mode << " " << clip.left << "," << clip.top);
      pattern();
      const QImage before = m_canvas.GetImage().copy();
      ASSERT_TRUE(m_dc.ExtTextOut(at.x, at.y, ETO_CLIPPED, &clip, u"國"));
      int wrong = 0;
      for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 120; ++x) {
          const QImage& expected = RectToQRect(clip).contains(x, y) ? whole : before;
          wrong += m_canvas.GetImage().pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST_F(DeviceContextTest, LinesAndShapesFollowGdiEdges) {
  m_dc.SelectObject(CPen(PS_SOLID, 1, kRed));
  m_dc.MoveTo(10, 10);
  m_dc.LineTo(20, 10);
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(19, 10), kRed);
  EXPECT_EQ(Pixel(20, 10), kWhite);  // the end point is not drawn
  EXPECT_EQ(m_dc.GetCurrentPosition(), (POINT{20, 10}));

  m_dc.SelectObject(CBrush(kBlue));
  m_dc.Rectangle(50, 50, 60, 70);
  EXPECT_EQ(Pixel(50, 50), kRed);
  EXPECT_EQ(Pixel(59, 69), kRed);
  EXPECT_EQ(Pixel(55, 60), kBlue);
  EXPECT_EQ(Pixel(60, 70), kWhite);
  EXPECT_EQ(Pixel(60, 55), kWhite);
}

// Text is shaped once and kept, and thin lines along an axis are filled: both must give the
// pixels Qt's own drawing gives.
TEST_F(DeviceContextTest, KeptShapesAndFilledLinesDrawAsQtDraws) {
  const auto qtDrawn = [](const std::function<void(QPainter&)>& draw) {
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(painter);
    return image;
  };
  const CFont font = MakeFont(40);
  const QString text = QString::fromUtf16(u"天地A，\U00020000。");
  const QImage expectedText = qtDrawn([&](QPainter& painter) {
    painter.setFont(font.ToQFont());
    painter.setPen(Qt::black);
    painter.drawText(30, 50 + QFontMetrics(font.ToQFont()).ascent(), text);
  });
  m_dc.SelectObject(font);
  m_dc.SetBkMode(TRANSPARENT);
  for (int pass = 0; pass < 2; ++pass) {  // shaped afresh, then kept
    m_dc.FillSolidRect(RECT{0, 0, 400, 400}, kWhite);
    const RECT wide{0, 0, 400, 400};
    ASSERT_TRUE(m_dc.ExtTextOut(30, 50, ETO_CLIPPED, &wide, CString(u"天地A，\U00020000。")));
    EXPECT_EQ(m_canvas.GetImage().convertToFormat(QImage::Format_RGB32), expectedText) << pass;
  }

  const struct {
    POINT from;
    POINT to;
  } lines[] = {{{5, 2}, {5, 80}}, {{5, 80}, {5, 2}}, {{2, 5}, {90, 5}}, {{90, 5}, {2, 5}}, {{3, 3}, {60, 40}}};
  QPen pen(Qt::red);
  pen.setCosmetic(true);
  pen.setWidth(1);
  pen.setCapStyle(Qt::FlatCap);
  const QImage expectedLines = qtDrawn([&](QPainter& painter) {
    painter.setPen(pen);
    for (const auto& line : lines) painter.drawLine(QPoint(line.from.x, line.from.y), QPoint(line.to.x, line.to.y));
  });
  m_dc.FillSolidRect(RECT{0, 0, 400, 400}, kWhite);
  m_dc.SelectObject(CPen(PS_SOLID, 1, kRed));
  for (const auto& line : lines) {
    m_dc.MoveTo(line.from.x, line.from.y);
    m_dc.LineTo(line.to.x, line.to.y);
  }
  EXPECT_EQ(m_canvas.GetImage().convertToFormat(QImage::Format_RGB32), expectedLines);
}

TEST_F(DeviceContextTest, MappingMovesLogicalUnits) {
  m_dc.SetWindowOrg(100, 200);
  m_dc.FillSolidRect(RECT{100, 200, 110, 210}, kRed);
  EXPECT_EQ(Pixel(0, 0), kRed);
  EXPECT_EQ(Pixel(9, 9), kRed);
  RECT box;
  EXPECT_EQ(m_dc.GetClipBox(&box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{100, 200, 500, 600}));

  // The printed sheet's mapping: extents (10, -10) over (10, -10) keep the scale; the viewport
  // origin shifts.
  m_dc.SetWindowOrg(0, 0);
  m_dc.SetMapMode(MM_ANISOTROPIC);
  m_dc.SetWindowExt(10, -10);
  m_dc.SetViewportExt(10, -10);
  m_dc.SetViewportOrg(30, 30);
  POINT p{5, 6};
  m_dc.LPtoDP(&p, 1);
  EXPECT_EQ(p, (POINT{35, 36}));
  m_dc.DPtoLP(&p, 1);
  EXPECT_EQ(p, (POINT{5, 6}));
  // Halving: logical 20 is device 10 from the origin.
  m_dc.SetViewportExt(5, -5);
  RECT r{20, 20, 40, 40};
  m_dc.LPtoDP(&r);
  EXPECT_EQ(r, (RECT{40, 40, 50, 50}));
}

TEST_F(DeviceContextTest, BadInputDrawsNothing) {
  CRecordingDC recording;
  CDC* contexts[] = {&m_dc, &recording};
  for (CDC* dc : contexts) {
    dc->SelectObject(MakeFont(30));
    const RECT inverted{20, 20, 10, 10};
    const RECT flat{10, 10, 30, 10};
    EXPECT_FALSE(dc->Rectangle(10, 10, 10, 30));
    EXPECT_FALSE(dc->Ellipse(30, 30, 10, 10));
    EXPECT_FALSE(dc->Arc(10, 10, 10, 10, 0, 0, 0, 0));
    dc->FillSolidRect(inverted, kRed);
    EXPECT_FALSE(dc->FillRect(flat, CBrush(kRed)));
    EXPECT_FALSE(dc->TextOut(10, 10, u""));
    EXPECT_FALSE(dc->ExtTextOut(10, 10, ETO_CLIPPED, &flat, u"國"));
    EXPECT_FALSE(dc->BitBlt(0, 0, 0, 10, &m_dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(dc->BitBlt(0, 0, 10, 10, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(dc->StretchBlt(0, 0, 10, 10, &m_dc, 0, 0, -5, 5, SRCCOPY));
    EXPECT_FALSE(dc->BitBlt(0, 0, 10, 10, &m_dc, 0, 0, 0x00EE0086));  // SRCPAINT is not offered
    CBitmap none;
    EXPECT_FALSE(dc->StretchBitmap(none, RECT{0, 0, 10, 10}, RECT{0, 0, 1, 1}, SRCCOPY));
    dc->MoveTo(5, 5);
    EXPECT_TRUE(dc->LineTo(5, 5));  // a line of no length
  }
  EXPECT_TRUE(Ink().isEmpty());
  EXPECT_TRUE(recording.GetRecords().empty());

  // A context without a surface takes every call and draws nothing.
  CDC bare;
  RECT box;
  EXPECT_EQ(bare.GetClipBox(&box), ERROR);
  EXPECT_TRUE(bare.Rectangle(0, 0, 10, 10));
  EXPECT_TRUE(bare.TextOut(0, 0, u"國"));
}

TEST_F(DeviceContextTest, MonoBitmapDrawsThroughItsColourTable) {
  // Bits 1100 0000 in a 4-pixel row: two white pixels, two black.
  const BYTE row[2] = {0xC0, 0x00};
  CBitmap mono;
  ASSERT_TRUE(mono.CreateBitmap(4, 1, 1, 1, row));
  CDC source;
  source.CreateCompatibleDC(&m_dc);
  CBitmap* previous = source.SelectObject(&mono);
  ASSERT_NE(previous, nullptr);
  ASSERT_TRUE(m_dc.BitBlt(0, 0, 4, 1, &source, 0, 0, SRCCOPY));
  EXPECT_EQ(Pixel(0, 0), kWhite);
  EXPECT_EQ(Pixel(1, 0), kWhite);
  EXPECT_EQ(Pixel(2, 0), 0u);
  EXPECT_EQ(Pixel(3, 0), 0u);

  RGBQUAD table[2];
  ASSERT_EQ(mono.GetColorTable(0, 2, table), 2);
  std::swap(table[0], table[1]);
  ASSERT_EQ(mono.SetColorTable(0, 2, table), 2);
  ASSERT_TRUE(m_dc.StretchBlt(0, 1, 8, 2, &source, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(Pixel(0, 1), 0u);
  EXPECT_EQ(Pixel(3, 2), 0u);
  EXPECT_EQ(Pixel(4, 1), kWhite);
  EXPECT_EQ(Pixel(7, 2), kWhite);
  source.SelectObject(previous);
  EXPECT_FALSE(mono.IsSelected());
}

TEST_F(DeviceContextTest, TransparentAndMaskedBlitsLeaveTheirHolesAlone) {
  CBitmap picture;
  ASSERT_TRUE(picture.CreateBitmap(2, 1, 1, 32, nullptr));
  picture.GetSurface()->setPixel(0, 0, qRgb(255, 255, 255));
  picture.GetSurface()->setPixel(1, 0, qRgb(255, 0, 0));
  CDC source;
  source.CreateCompatibleDC(&m_dc);
  CBitmap* previous = source.SelectObject(&picture);
  m_dc.FillSolidRect(RECT{0, 0, 4, 2}, kBlue);
  ASSERT_TRUE(m_dc.TransparentBlt(0, 0, 2, 1, &source, 0, 0, 2, 1, kWhite));
  EXPECT_EQ(Pixel(0, 0), kBlue);
  EXPECT_EQ(Pixel(1, 0), kRed);

  const BYTE maskRow[2] = {0x40, 0x00};  // 0 1: only the second pixel is copied
  CBitmap mask;
  ASSERT_TRUE(mask.CreateBitmap(2, 1, 1, 1, maskRow));
  ASSERT_TRUE(m_dc.MaskBlt(2, 1, 2, 1, &source, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, DSTCOPY)));
  EXPECT_EQ(Pixel(2, 1), kBlue);
  EXPECT_EQ(Pixel(3, 1), kRed);
  EXPECT_FALSE(m_dc.MaskBlt(0, 0, 3, 1, &source, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, DSTCOPY)));  // mask too small
  source.SelectObject(previous);
}

TEST_F(DeviceContextTest, BitmapSelectedInOneContextOnly) {
  CDC other;
  other.CreateCompatibleDC(nullptr);
  EXPECT_EQ(other.SelectObject(&m_canvas), nullptr);
  CDC screen;
  EXPECT_EQ(screen.SelectObject(&m_canvas), nullptr);  // not a memory context
  // A fresh memory context holds a 1 x 1 one-bit bitmap, and bitmaps made compatible with it are
  // one-bit too, as in GDI.
  CBitmap compatible;
  ASSERT_TRUE(compatible.CreateCompatibleBitmap(&other, 8, 8));
  EXPECT_EQ(compatible.GetBitsPerPixel(), 1);
  EXPECT_EQ(other.GetDeviceCaps(HORZRES), 1);
}

TEST_F(DeviceContextTest, AContextOnAnothersSurfaceDrawsInItsUnitsWithinTheAreaAndGivesItBack) {
  m_dc.SetWindowOrg(100, 50);  // the target scrolled
  m_dc.SetTextColor(RGB(0, 0, 255));
  CDC onTarget;
  EXPECT_FALSE(onTarget.AttachToSurfaceOf(CDC(), RECT{0, 0, 10, 10}));
  EXPECT_FALSE(onTarget.AttachToSurfaceOf(m_dc, RECT{10, 10, 10, 20}));
  ASSERT_TRUE(onTarget.AttachToSurfaceOf(m_dc, RECT{110, 60, 150, 90}));
  RECT box;
  EXPECT_EQ(onTarget.GetClipBox(&box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{110, 60, 150, 90}));
  EXPECT_EQ(onTarget.GetTextColor(), 0u);  // its own state, not the target's
  onTarget.FillSolidRect(RECT{100, 50, 200, 200}, RGB(255, 0, 0));
  onTarget.Detach();
  EXPECT_EQ(Ink(), QRect(10, 10, 40, 30));
  // The target's mapping and clip are its own again.
  m_dc.FillSolidRect(RECT{100, 50, 105, 55}, RGB(0, 255, 0));
  EXPECT_EQ(Pixel(2, 2), RGB(0, 255, 0));
  EXPECT_EQ(Pixel(3, 200), kWhite);
  EXPECT_FALSE(m_dc.IsWidgetSurface());
}

TEST(WidgetSurfaceTest, OnlyAWidgetsPaintIsAWidgetSurface) {
  EnsureGuiApplication();
  struct Widget : QWidget {
    std::vector<bool> seen;
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      CDC dc;
      dc.Attach(&painter, RECT{0, 0, width(), height()});
      seen.push_back(dc.IsWidgetSurface());
    }
  } widget;
  widget.resize(40, 30);
  widget.grab();  // painted into a picture through the widget's paint
  EXPECT_EQ(widget.seen, std::vector<bool>{true});
  QImage image(4, 4, QImage::Format_RGB32);
  QPainter painter(&image);
  CDC dc;
  dc.Attach(&painter, RECT{0, 0, 4, 4});
  EXPECT_FALSE(dc.IsWidgetSurface());
}

// A child widget paints shifted in its window's backing store: a clipped text drawn there still
// changes only its rectangle.
TEST(WidgetSurfaceTest, ClippedTextInAChildWidgetChangesOnlyItsRectangle) {
  EnsureGuiApplication();
  const RECT clip{25, 35, 45, 70};
  const auto draw = [&](QPainter* painter, bool clipped) {
    CDC dc;
    dc.Attach(painter, RECT{0, 0, 100, 100});
    dc.SelectObject(MakeFont(60));
    dc.SetTextColor(kBlue);
    dc.SetBkMode(TRANSPARENT);
    dc.ExtTextOut(20, 30, clipped ? ETO_CLIPPED : 0, &clip, u"國");
  };
  struct Child : QWidget {
    std::function<void(QPainter*)> paint;
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.fillRect(rect(), Qt::white);
      paint(&painter);
    }
  };
  QWidget window;
  window.resize(120, 120);
  auto* child = new Child;
  child->setParent(&window);
  child->setGeometry(7, 5, 100, 100);
  child->paint = [&](QPainter* painter) { draw(painter, true); };
  const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QImage whole(100, 100, QImage::Format_RGB32);
  whole.fill(Qt::white);
  {
    QPainter painter(&whole);
    draw(&painter, false);
  }
  int wrong = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const QRgb expected = RectToQRect(clip).contains(x, y) ? whole.pixel(x, y) : qRgb(255, 255, 255);
      wrong += shown.pixel(x + 7, y + 5) != expected ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_NE(whole.pixel(42, 60), qRgb(255, 255, 255));  // the glyph does reach into the clip
}

}  // namespace
