/*
 * Carries out GDI-style drawing calls through a QPainter. The painter is given by a caller,
 * borrowed from another context, or made here over a selected bitmap; Attach, AttachToSurfaceOf
 * and CreateCompatibleDC first drop the old binding in ReleaseSurface. Mapping setters update the
 * painter's transform at once, so the Paint methods can pass logical coordinates straight on.
 * Drawing calls check their arguments and hand over to a Paint method, which does nothing without
 * a painter; blits travel to PaintImage in a BlitCall. Pens, brushes, fonts, colours and mapping
 * stay when the surface changes.
 */
#include "platform/gui/device_context.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPaintEngine>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "platform/gui/shaped_text.h"
#include "platform/gui/spilled_pixels.h"

namespace {

QString ToQString(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }

// The view does not own the characters, so it must not outlive text.
QStringView ToView(const CString& text) { return QStringView(text.GetString(), text.GetLength()); }

// The one MaskBlt operation supported: where the mask is 1 the source is copied, where it is 0 the
// destination stays.
constexpr DWORD kMaskCopy = MAKEROP4(SRCCOPY, DSTCOPY);

// The angle, in degrees counter-clockwise from 3 o'clock, of the ellipse's parameter at the
// point where the ray from its centre to (x, y) meets it (Qt's arcs are parametric).
double ArcParameterAngle(const QRectF& ellipse, POINT point) {
  // A shape one pixel wide has an outline of width 0 after ShapeRect's inset; the floor keeps the
  // division below defined.
  const double rx = std::max(ellipse.width() / 2, 1e-9);
  const double ry = std::max(ellipse.height() / 2, 1e-9);
  // Dividing by the radii turns the ellipse into a unit circle. With a 20 by 10 ellipse centred on
  // (10, 5), the point (20, 0) gives dx 1 and dy 1, so 45 degrees, although the ray itself rises
  // at about 27. dy is flipped because y grows downwards on the surface.
  const double dx = (point.x - ellipse.center().x()) / rx;
  const double dy = (ellipse.center().y() - point.y) / ry;
  return std::atan2(dy, dx) * 180 / std::numbers::pi;
}

// The outline rectangle Qt draws to cover GDI's (left, top) to (right - 1, bottom - 1).
QRectF ShapeRect(const RECT& rect, const CPen& pen) {
  // Qt's one-pixel outline of a rectangle 9 wide covers 10 pixels, so a span from 0 to 10 is drawn
  // 9 wide. Without a pen only the fill remains, and that needs the full 10.
  const double inset = pen.GetStyle() == PS_NULL ? 0 : 1;
  return QRectF(rect.left, rect.top, rect.right - rect.left - inset, rect.bottom - rect.top - inset);
}

}  // namespace

CDC::CDC() = default;

// Runs before the members are destroyed, so m_ownBitmap is already deselected when its destructor
// checks for that.
CDC::~CDC() { ReleaseSurface(); }

// Undoes whichever binding is in place and can be called again without effect. A borrowed painter
// gets its saved state back, and an own painter ends before its bitmap is marked free, since from
// then on the bitmap's image may be replaced.
void CDC::ReleaseSurface() {
  if (m_restorePainter) m_painter->restore();
  m_restorePainter = false;
  if (m_ownPainter) m_ownPainter->end();
  m_ownPainter.reset();
  if (m_bitmap != nullptr) m_bitmap->m_selectedIn = nullptr;
  m_bitmap = nullptr;
  m_painter = nullptr;
  m_memory = false;
  m_deviceClip = RECT{};
  m_baseTransform = QTransform();
}

// The old surface is released before the check, so a refused painter leaves the context with no
// surface at all.
BOOL CDC::Attach(QPainter* painter, const RECT& clipBox) {
  ReleaseSurface();
  if (painter == nullptr || !painter->isActive()) return 0;
  BindPainter(painter, clipBox);
  return 1;
}

// Borrows target's painter for drawing limited to area. Both contexts then share one painter, so a
// mapping change here also moves what target draws until Detach restores the saved state. The
// painter must still be alive at that point.
BOOL CDC::AttachToSurfaceOf(const CDC& target, const RECT& area) {
  ReleaseSurface();
  QPainter* painter = target.m_painter;
  if (painter == nullptr || IsRectEmpty(area)) return 0;
  // Saved before the clip is narrowed and the transform changed, so that one restore undoes both.
  painter->save();
  // In target's logical units: its mapping is the painter's transform now.
  painter->setClipRect(RectToQRect(area), Qt::IntersectClip);
  m_restorePainter = true;
  BindPainter(painter, area);
  return 1;
}

void CDC::Detach() { ReleaseSurface(); }

bool CDC::IsWidgetSurface() const {
  return m_painter != nullptr && m_painter->device() != nullptr && m_painter->device()->devType() == QInternal::Widget;
}

void CDC::BindPainter(QPainter* painter, const RECT& clip) {
  m_painter = painter;
  // Read before ApplyTransform changes it; read later, it would already contain this context's
  // mapping, which would then be applied twice.
  m_baseTransform = painter->worldTransform();
  m_deviceClip = clip;
  ApplyTransform();
}

BOOL CDC::CreateCompatibleDC(const CDC* /*dc*/) {
  // Must come first: CreateBitmap refuses a bitmap that is still selected, as m_ownBitmap is when
  // this context was already a memory context.
  ReleaseSurface();
  if (!m_ownBitmap.CreateBitmap(1, 1, 1, 1, nullptr)) return 0;
  // Set before the selection, because SelectObject refuses a context that is not a memory one.
  m_memory = true;
  SelectObject(&m_ownBitmap);
  return m_bitmap == &m_ownBitmap;
}

BOOL CDC::DeleteDC() {
  // Comes before DeleteObject, which does nothing to a selected bitmap.
  ReleaseSurface();
  m_ownBitmap.DeleteObject();
  return 1;
}

// Moves the drawing to bitmap and returns the one selected before. Null means a refusal (not a
// memory context, no image, or a bitmap held by another context) or, in CreateCompatibleDC's first
// selection, that there was none. Selecting the current bitmap again keeps its painter and the
// painter's state.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (!m_memory || bitmap == nullptr || bitmap->IsNull()) return nullptr;
  if (bitmap->m_selectedIn != nullptr && bitmap->m_selectedIn != this) return nullptr;
  CBitmap* previous = m_bitmap;
  if (bitmap == previous) return previous;
  if (m_ownPainter) m_ownPainter->end();
  if (previous != nullptr) previous->m_selectedIn = nullptr;
  m_bitmap = bitmap;
  bitmap->m_selectedIn = this;
  m_ownPainter = std::make_unique<QPainter>(bitmap->GetSurface());
  // If Qt cannot paint on the image, the bitmap still counts as selected but the drawing calls
  // paint nothing.
  m_painter = m_ownPainter->isActive() ? m_ownPainter.get() : nullptr;
  m_baseTransform = QTransform();
  m_deviceClip = RECT{0, 0, bitmap->GetWidth(), bitmap->GetHeight()};
  ApplyTransform();
  return previous;
}

int CDC::GetDeviceCaps(int index) const {
  if (m_painter == nullptr) return 0;
  const QPaintDevice* device = m_painter->device();
  switch (index) {
    // A memory context answers size and depth from its bitmap, other contexts from the paint
    // device. The resolution comes from the device in both cases.
    case HORZRES: return m_bitmap != nullptr ? m_bitmap->GetWidth() : device->width();
    case VERTRES: return m_bitmap != nullptr ? m_bitmap->GetHeight() : device->height();
    case BITSPIXEL: return m_bitmap != nullptr ? m_bitmap->GetBitsPerPixel() : device->depth();
    case LOGPIXELSX: return device->logicalDpiX();
    case LOGPIXELSY: return device->logicalDpiY();
    default: return 0;
  }
}

// Returns the pen held before, so that the caller can put it back. ShapePen notices the change at
// the next shape drawn.
CPen CDC::SelectObject(const CPen& pen) { return std::exchange(m_pen, pen); }

CBrush CDC::SelectObject(const CBrush& brush) { return std::exchange(m_brush, brush); }

CFont CDC::SelectObject(const CFont& font) { return std::exchange(m_font, font); }

// Only the 24 colour bits are kept, so colours differing just in the top byte count as equal.
COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(m_textColor, color & 0xFFFFFF); }

COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(m_bkColor, color & 0xFFFFFF); }

int CDC::SetBkMode(int mode) {
  // An unknown mode changes nothing and returns 0.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return std::exchange(m_bkMode, mode);
}

int CDC::SetStretchBltMode(int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(m_stretchMode, mode);
}

int CDC::SetMapMode(int mode) {
  if (mode != MM_TEXT && mode != MM_ANISOTROPIC) return 0;
  // The extents are kept in MM_TEXT too, where MappingTransform ignores them, and apply again once
  // the mode is MM_ANISOTROPIC.
  const int previous = std::exchange(m_mapMode, mode);
  ApplyTransform();
  return previous;
}

POINT CDC::SetWindowOrg(int x, int y) {
  const POINT previous = std::exchange(m_windowOrg, POINT{x, y});
  ApplyTransform();
  return previous;
}

POINT CDC::SetViewportOrg(int x, int y) {
  const POINT previous = std::exchange(m_viewportOrg, POINT{x, y});
  ApplyTransform();
  return previous;
}

SIZE CDC::SetWindowExt(int cx, int cy) {
  // MappingTransform divides by the window extent and DPtoLP inverts the scale, so a zero in
  // either extent is refused. The old extent stays and a zero SIZE is returned.
  if (cx == 0 || cy == 0) return SIZE{};
  const SIZE previous = std::exchange(m_windowExt, SIZE{cx, cy});
  ApplyTransform();
  return previous;
}

SIZE CDC::SetViewportExt(int cx, int cy) {
  if (cx == 0 || cy == 0) return SIZE{};
  const SIZE previous = std::exchange(m_viewportExt, SIZE{cx, cy});
  ApplyTransform();
  return previous;
}

// Maps the window origin onto the viewport origin, scaled by the ratio of the extents. With window
// origin 10 and extent 100, viewport origin 5 and extent 200, the scale is 2 and the offset 5 - 10
// * 2 = -15, so x 10 lands on 5 and x 60 on 105. A negative extent mirrors its axis.
QTransform CDC::MappingTransform() const {
  double sx = 1;
  double sy = 1;
  if (m_mapMode == MM_ANISOTROPIC) {
    sx = static_cast<double>(m_viewportExt.cx) / m_windowExt.cx;
    sy = static_cast<double>(m_viewportExt.cy) / m_windowExt.cy;
  }
  return QTransform(sx, 0, 0, sy, m_viewportOrg.x - m_windowOrg.x * sx, m_viewportOrg.y - m_windowOrg.y * sy);
}

void CDC::ApplyTransform() {
  // Qt applies the left factor first: logical units go through this context's mapping, then
  // through the transform the painter had when it was bound.
  if (m_painter != nullptr) m_painter->setWorldTransform(MappingTransform() * m_baseTransform);
}

// Uses this context's mapping alone, without m_baseTransform, so device units are those of the
// surface as it was attached. Halves round away from zero.
void CDC::LPtoDP(POINT* points, int count) const {
  const QTransform transform = MappingTransform();
  for (int i = 0; i < count; ++i) {
    const QPointF mapped = transform.map(QPointF(points[i].x, points[i].y));
    points[i] = POINT{static_cast<int32_t>(std::lround(mapped.x())), static_cast<int32_t>(std::lround(mapped.y()))};
  }
}

// Treats the rectangle as two points, (left, top) and (right, bottom), which relies on RECT
// holding its four values in that order.
void CDC::LPtoDP(RECT* rect) const { LPtoDP(reinterpret_cast<POINT*>(rect), 2); }

void CDC::DPtoLP(POINT* points, int count) const {
  const QTransform transform = MappingTransform().inverted();
  for (int i = 0; i < count; ++i) {
    const QPointF mapped = transform.map(QPointF(points[i].x, points[i].y));
    points[i] = POINT{static_cast<int32_t>(std::lround(mapped.x())), static_cast<int32_t>(std::lround(mapped.y()))};
  }
}

void CDC::DPtoLP(RECT* rect) const { DPtoLP(reinterpret_cast<POINT*>(rect), 2); }

int CDC::GetClipBox(RECT* rect) const {
  if (m_painter == nullptr) {
    *rect = RECT{};
    return ERROR;
  }
  *rect = m_deviceClip;
  DPtoLP(rect);
  // With a negative extent the mapping mirrors the clip, so left may come out greater than right;
  // the ends are swapped before the test for emptiness.
  if (rect->left > rect->right) std::swap(rect->left, rect->right);
  if (rect->top > rect->bottom) std::swap(rect->top, rect->bottom);
  return IsRectEmpty(*rect) ? NULLREGION : SIMPLEREGION;
}

POINT CDC::MoveTo(int x, int y) { return std::exchange(m_position, POINT{x, y}); }

BOOL CDC::LineTo(int x, int y) {
  const POINT from = std::exchange(m_position, POINT{x, y});
  // The position moves even without a painter, but a line to the current position draws nothing.
  if (from != m_position) PaintLine(from, m_position);
  return 1;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  const RECT rect{left, top, right, bottom};
  // An empty rectangle returns 0. A return of 1 says that the arguments were accepted, not that
  // pixels changed, since PaintRectangle returns quietly without a painter. Ellipse and Arc work
  // the same way.
  if (IsRectEmpty(rect)) return 0;
  PaintRectangle(rect);
  return 1;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
  const RECT rect{left, top, right, bottom};
  if (IsRectEmpty(rect)) return 0;
  PaintEllipse(rect);
  return 1;
}

BOOL CDC::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  const RECT rect{left, top, right, bottom};
  if (IsRectEmpty(rect)) return 0;
  PaintArc(rect, POINT{xStart, yStart}, POINT{xEnd, yEnd});
  return 1;
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color) {
  if (!IsRectEmpty(rect)) PaintFill(rect, color & 0xFFFFFF);
}

BOOL CDC::FillRect(const RECT& rect, const CBrush& brush) {
  if (IsRectEmpty(rect)) return 0;
  // A hollow brush paints nothing yet still counts as success.
  if (!brush.IsHollow()) PaintFill(rect, brush.GetColor());
  return 1;
}

BOOL CDC::TextOut(int x, int y, const CString& text) { return ExtTextOut(x, y, 0, nullptr, text); }

BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, const CString& text) {
  if (text.IsEmpty()) return 0;
  // Both options need the rectangle. Dropping them here lets PaintText take either flag as proof
  // that rect is not null.
  if (rect == nullptr) options &= ~(ETO_OPAQUE | ETO_CLIPPED);
  if ((options & ETO_CLIPPED) != 0 && IsRectEmpty(*rect)) return 0;
  PaintText(POINT{x, y}, options, rect, text);
  return 1;
}

SIZE CDC::GetTextExtent(const CString& text) const { return MeasureText(text); }

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const {
  MeasureFont(metrics);
  return 1;
}

// Completes a blit from another context. call is taken by value because its source rectangle is
// changed here from the source context's logical units to bitmap pixels; dest stays logical for
// this painter to map. call.image points into the source's bitmap and is used only until
// PaintImage returns.
BOOL CDC::Blit(BlitCall call, const CDC* source) {
  if (source == nullptr || source->m_bitmap == nullptr || IsRectEmpty(call.dest) || IsRectEmpty(call.source)) {
    return 0;
  }
  source->LPtoDP(&call.source);
  call.image = &source->m_bitmap->GetImage();
  PaintImage(call);
  return 1;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, const CDC* source, int xSrc, int ySrc, DWORD rop) {
  if (rop != SRCCOPY) return 0;
  return Blit(BlitCall("BitBlt", RECT{x, y, x + width, y + height}, RECT{xSrc, ySrc, xSrc + width, ySrc + height}),
              source);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, const CDC* source, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, DWORD rop) {
  if (rop != SRCCOPY) return 0;
  return Blit(
      BlitCall("StretchBlt", RECT{x, y, x + width, y + height}, RECT{xSrc, ySrc, xSrc + srcWidth, ySrc + srcHeight}),
      source);
}

BOOL CDC::TransparentBlt(int x, int y, int width, int height, const CDC* source, int xSrc, int ySrc, int srcWidth,
                         int srcHeight, COLORREF transparent) {
  BlitCall call("TransparentBlt", RECT{x, y, x + width, y + height},
                RECT{xSrc, ySrc, xSrc + srcWidth, ySrc + srcHeight});
  // A value of 0 or more turns on the colour test in PaintImage; after masking, even black (0)
  // does so.
  call.transparent = transparent & 0xFFFFFF;
  return Blit(call, source);
}

BOOL CDC::MaskBlt(int x, int y, int width, int height, const CDC* source, int xSrc, int ySrc, const CBitmap& mask,
                  int xMask, int yMask, DWORD rop) {
  // The mask must cover the whole block: with a mask 16 pixels wide and xMask 8, a width of 8 is
  // accepted and 9 refused. For an unscaled source this keeps PaintImage's mask lookups inside the
  // mask.
  if (rop != kMaskCopy || mask.GetBitsPerPixel() != 1 || xMask < 0 || yMask < 0 || xMask + width > mask.GetWidth() ||
      yMask + height > mask.GetHeight()) {
    return 0;
  }
  BlitCall call("MaskBlt", RECT{x, y, x + width, y + height}, RECT{xSrc, ySrc, xSrc + width, ySrc + height});
  call.rop = rop;
  call.mask = &mask.GetImage();
  call.maskOrigin = POINT{xMask, yMask};
  return Blit(call, source);
}

// There is no source context, so source is in the bitmap's own pixels and skips the mapping that
// Blit applies.
BOOL CDC::StretchBitmap(const CBitmap& bitmap, const RECT& dest, const RECT& source, DWORD rop) {
  if (rop != SRCCOPY || bitmap.IsNull() || IsRectEmpty(dest) || IsRectEmpty(source)) return 0;
  BlitCall call("StretchBitmap", dest, source);
  call.image = &bitmap.GetImage();
  PaintImage(call);
  return 1;
}

// The painter takes a pen it already has without a copy of it; making the pen anew for every
// glyph or line costs more than most of them take to draw.
const QPen& CDC::TextPen() {
  if (m_textPenColor != m_textColor) {
    m_textPen = QPen(ColorRefToQColor(m_textColor));
    m_textPenColor = m_textColor;
  }
  return m_textPen;
}

const QPen& CDC::ShapePen() {
  // Compares the whole pen, so a change of any property its equality covers rebuilds the QPen.
  if (!(m_shapePenOf == m_pen)) {
    m_shapePen = m_pen.ToQPen();
    m_shapePenOf = m_pen;
  }
  return m_shapePen;
}

void CDC::PaintLine(POINT from, POINT to) {
  if (m_painter == nullptr) return;
  // A thin solid line along an axis covers the pixels from the lower end up to, not including,
  // the higher one, as Qt's one-pixel pen does; filling them is many times quicker.
  if ((from.x == to.x || from.y == to.y) && m_pen.GetStyle() == PS_SOLID && m_pen.GetWidth() <= 1 &&
      m_painter->paintEngine()->type() == QPaintEngine::Raster &&
      m_painter->worldTransform().type() <= QTransform::TxTranslate &&
      !m_painter->testRenderHint(QPainter::Antialiasing)) {
    // For ends at x 5 and x 2 on one row, left is 2 and width 3: pixels 2, 3 and 4 are filled,
    // whichever end the line starts from.
    const int left = std::min(from.x, to.x);
    const int top = std::min(from.y, to.y);
    const int width = from.x == to.x ? 1 : std::abs(to.x - from.x);
    const int height = from.y == to.y ? 1 : std::abs(to.y - from.y);
    if (from.x != to.x || from.y != to.y) {
      m_painter->fillRect(QRect(left, top, width, height), ColorRefToQColor(m_pen.GetColor()));
    }
    return;
  }
  // Slanted, wide or patterned lines, scaled or rotated mappings, antialiasing and devices other
  // than raster ones end up here.
  m_painter->setPen(ShapePen());
  m_painter->drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
}

void CDC::PaintRectangle(const RECT& rect) {
  if (m_painter == nullptr) return;
  m_painter->setPen(ShapePen());
  // The brush is set for each shape, since the painter keeps the one from the last shape and would
  // fill a hollow one with it.
  m_painter->setBrush(m_brush.IsHollow() ? QBrush(Qt::NoBrush) : QBrush(ColorRefToQColor(m_brush.GetColor())));
  m_painter->drawRect(ShapeRect(rect, m_pen));
}

void CDC::PaintEllipse(const RECT& rect) {
  if (m_painter == nullptr) return;
  m_painter->setPen(ShapePen());
  m_painter->setBrush(m_brush.IsHollow() ? QBrush(Qt::NoBrush) : QBrush(ColorRefToQColor(m_brush.GetColor())));
  m_painter->drawEllipse(ShapeRect(rect, m_pen));
}

void CDC::PaintArc(const RECT& rect, POINT start, POINT end) {
  if (m_painter == nullptr) return;
  const QRectF ellipse = ShapeRect(rect, m_pen);
  const double from = ArcParameterAngle(ellipse, start);
  double span = ArcParameterAngle(ellipse, end) - from;
  // Both angles lie between -180 and 180, so one added turn is enough. From 90 to 0 the difference
  // is -90 and becomes 270 counter-clockwise; equal angles give 360, the whole ellipse.
  if (span <= 0) span += 360;
  m_painter->setPen(ShapePen());
  m_painter->setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree: a start of 90 is passed as 1440.
  m_painter->drawArc(ellipse, static_cast<int>(std::lround(from * 16)), static_cast<int>(std::lround(span * 16)));
}

void CDC::PaintFill(const RECT& rect, COLORREF color) {
  if (m_painter != nullptr) m_painter->fillRect(RectToQRect(rect), ColorRefToQColor(color));
}

// Paints the opaque rectangle, the background of the text cell and then the glyphs, in that order.
// Clipping takes the cheapest way that works: none when the ink lies inside, saved pixels when it
// spills over on an image, and a painter clip otherwise.
void CDC::PaintText(POINT at, UINT options, const RECT* rect, const CString& text) {
  if (m_painter == nullptr) return;
  const QFont& font = m_font.ToQFont();
  const CShapedText& shaped = ShapeText(font, ToView(text));
  const bool raster = m_painter->paintEngine()->type() == QPaintEngine::Raster;
  const bool turned = m_font.GetEscapement() != 0;
  // Most cells hold their glyphs' pixels whole, so clipping them changes nothing where logical
  // units are pixels; the opaque background is then cut to the clip by hand. Where the ink
  // spills over the clip on an image, the pixels it spills on are put back after the drawing.
  const bool clipping = (options & ETO_CLIPPED) != 0;
  const bool pixels = raster && !turned && m_painter->worldTransform().type() <= QTransform::TxTranslate;
  const QRect clip = rect != nullptr ? RectToQRect(*rect) : QRect();
  const QRect ink = shaped.ink.translated(at.x, at.y);
  const bool inkInside = clipping && pixels && clip.contains(ink);
  std::optional<CSpilledPixels> spill;
  QPoint deviceOffset;
  if (clipping && pixels && !inkInside) {
    QImage* image = ImageSurface(&deviceOffset);
    // The image is addressed in its own pixels, so ink and clip are both moved by the device
    // offset first.
    if (image != nullptr) spill.emplace(*image, ink.translated(deviceOffset), clip.translated(deviceOffset));
    // Without kept pixels there is nothing to put back, so clipped below becomes true and the
    // painter does the clipping.
    if (spill && !spill->IsKept()) spill.reset();
  }
  const bool cutByHand = inkInside || spill.has_value();
  const bool clipped = clipping && !cutByHand;
  // State is saved only where a clip or a turn must be undone, or for a printer's font.
  const bool saved = clipped || turned || !raster;
  if (saved) m_painter->save();
  if ((options & ETO_OPAQUE) != 0) m_painter->fillRect(clip, ColorRefToQColor(m_bkColor));
  if (clipped) m_painter->setClipRect(clip, Qt::IntersectClip);
  QPoint origin(at.x, at.y);
  if (turned) {
    // The origin moves to the text position first, so the turn is about that point and the text is
    // then drawn at (0, 0). Escapement is in tenths of a degree: 900 gives a rotation of -90.
    m_painter->translate(at.x, at.y);
    // Escapement turns counter-clockwise on the screen; Qt's rotation is clockwise.
    m_painter->rotate(-m_font.GetEscapement() / 10.0);
    origin = QPoint(0, 0);
  }
  if (m_bkMode == OPAQUE) {
    QRect cell(origin.x(), origin.y(), shaped.advance, shaped.height);
    // The restore of spilled pixels covers only the ink, so the cell's background has to be cut to
    // the clip here.
    if (cutByHand) cell &= clip;
    m_painter->fillRect(cell, ColorRefToQColor(m_bkColor));
  }
  m_painter->setPen(TextPen());
  if (raster) {
    for (const QGlyphRun& run : shaped.runs) m_painter->drawGlyphRun(QPointF(origin) + QPointF(0, shaped.offset), run);
  } else {
    // Printers and PDF keep the characters of the text, which glyph runs lack.
    m_painter->setFont(font);
    // drawText places the baseline at the given y, while at is the top of the cell, hence the
    // added ascent.
    m_painter->drawText(origin.x(), origin.y() + shaped.ascent, ToQString(text));
  }
  if (spill) spill->Restore();
  if (saved) m_painter->restore();
}

// Returns the image the painter ends up drawing on and the shift from logical units to its pixels,
// or null when the two do not line up one to one. A shift of 12 is accepted; 12.5, a scale or a
// device pixel ratio other than 1 is not, as a rectangle would then not match whole pixels.
QImage* CDC::ImageSurface(QPoint* offset) const {
  // A widget's painter draws into its backing store's image, shifted by the device transform.
  QPaintDevice* device = m_painter->paintEngine()->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  const QTransform transform = m_painter->deviceTransform();
  if (image->devicePixelRatio() != 1 || transform.type() > QTransform::TxTranslate ||
      transform.dx() != std::round(transform.dx()) || transform.dy() != std::round(transform.dy())) {
    return nullptr;
  }
  *offset = QPoint(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
  return image;
}

SIZE CDC::MeasureText(const CString& text) const {
  // PaintText shapes with the same font and function, so the size returned is that of the cell it
  // fills in OPAQUE mode.
  const CShapedText& shaped = ShapeText(m_font.ToQFont(), ToView(text));
  return SIZE{shaped.advance, shaped.height};
}

void CDC::MeasureFont(TEXTMETRIC* out) const {
  const QFontMetrics metrics(m_font.ToQFont());
  out->tmAscent = metrics.ascent();
  out->tmDescent = metrics.descent();
  out->tmHeight = metrics.ascent() + metrics.descent();
  // With ascent 13, descent 3 and a pixel size of 13, the height is 16 and the internal leading 3.
  out->tmInternalLeading = std::max(0, out->tmHeight - m_font.ToQFont().pixelSize());
  out->tmExternalLeading = std::max(0, metrics.leading());
  out->tmAveCharWidth = metrics.averageCharWidth();
  out->tmMaxCharWidth = metrics.maxWidth();
}

// Draws the source part of the image stretched to dest. Transparent colour and mask are turned
// into alpha before the stretch, so both are tested on exact source pixels and not on blended
// ones.
void CDC::PaintImage(const BlitCall& call) {
  if (m_painter == nullptr) return;
  // The whole image is shared, not copied (a page picture is drawn whole at every paint).
  const QRect source = RectToQRect(call.source);
  QImage image = source == call.image->rect() ? *call.image : call.image->copy(source);
  if (image.isNull()) return;
  if (call.transparent >= 0 || call.mask != nullptr) {
    // The conversion yields an image of its own, so clearing pixels below leaves the source bitmap
    // as it was.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The clamp only makes the cast well defined when no colour was given; the test below then
    // skips the value.
    const QRgb transparent = ColorRefToQColor(static_cast<COLORREF>(std::max<int64_t>(call.transparent, 0))).rgb();
    for (int y = 0; y < image.height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const bool clear =
            (call.transparent >= 0 && (row[x] | 0xFF000000) == transparent) ||
            (call.mask != nullptr && call.mask->pixelIndex(call.maskOrigin.x + x, call.maskOrigin.y + y) == 0);
        // Zero is fully transparent in ARGB32, so the destination shows through there.
        if (clear) row[x] = 0;
      }
    }
  }
  // Keeps the smoothing hint from staying on a painter that may belong to a caller or another
  // context.
  m_painter->save();
  m_painter->setRenderHint(QPainter::SmoothPixmapTransform, m_stretchMode == HALFTONE);
  m_painter->drawImage(RectToQRect(call.dest), image);
  m_painter->restore();
}
