// CDC: a device context with GDI's semantics, drawn through QPainter.
//
// What holds as in GDI: a font's height is its cell height; text is placed from the top-left
// corner of its cell and turned counter-clockwise by the font's escapement (tenths of a degree)
// about that corner; the background mode starts OPAQUE, so text fills its cell with the
// background colour first; colours are COLORREF (0x00BBGGRR); shapes are outlined with the
// selected pen and filled with the selected brush; LineTo draws from the current position and
// moves it; the right and bottom edges of a rectangle are outside it. Coordinates are logical:
// device = (logical - window origin) x viewport extent / window extent + viewport origin
// (the extents count only in MM_ANISOTROPIC).
//
// Where it differs: a rectangle with right <= left or bottom <= top draws nothing (fills,
// shapes and blits alike), an empty text draws nothing, and only the raster operations the
// page model uses are offered (SRCCOPY; MaskBlt with MAKEROP4(SRCCOPY, DSTCOPY)); others return
// FALSE. FillSolidRect leaves the background colour as it was.
//
// A context draws on one of: a painter the caller owns (Attach, e.g. a widget's paint event),
// the bitmap selected into a memory context (CreateCompatibleDC, then SelectObject), or a
// printer (CPrinterDC). Drawing calls on a context with no surface do nothing. The public
// calls check their input and keep the state; the protected Paint* operations do the drawing,
// so a recording context (CRecordingDC) can stand in. User-interface thread only.
#pragma once

#include <QPainter>
#include <memory>

#include "platform/cstring.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/gdi_objects.h"
#include "platform/gui/gdi_types.h"

class CDC {
 public:
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // Draws through painter (not owned, active for as long as it is attached); clipBox is the
  // area to paint, in device units. Any earlier surface is let go.
  BOOL Attach(QPainter* painter, const RECT& clipBox);
  // Draws on target's surface, in target's logical units, with this context's own objects,
  // colours and mapping; nothing outside area (target's logical units) is touched. target must
  // keep its surface and draw nothing until this context lets it go, which puts its mapping and
  // clip back. Any earlier surface is let go. FALSE when target has no surface or area is empty.
  BOOL AttachToSurfaceOf(const CDC& target, const RECT& area);
  void Detach();
  // Whether the surface is a widget's: Qt paints a widget into its backing store and shows the
  // paint whole, so nothing drawn on it shows before the paint ends.
  bool IsWidgetSurface() const;
  // Makes this a memory context with a 1 x 1 one-bit bitmap of its own selected, as GDI does;
  // dc (may be null) plays no part beyond that. Any earlier surface is let go.
  BOOL CreateCompatibleDC(const CDC* dc);
  // Lets the surface go (a selected bitmap keeps what was drawn) and returns to the fresh state.
  BOOL DeleteDC();
  bool IsMemoryDC() const { return m_memory; }
  virtual bool IsPrinting() const { return false; }

  // HORZRES, VERTRES (device pixels of the surface), BITSPIXEL, LOGPIXELSX, LOGPIXELSY; 0 for
  // other indexes or without a surface.
  virtual int GetDeviceCaps(int index) const;

  // Selected objects; each returns the one it replaced.
  CPen SelectObject(const CPen& pen);
  CBrush SelectObject(const CBrush& brush);
  CFont SelectObject(const CFont& font);
  // Memory contexts only: the bitmap becomes the surface (it must outlive its selection and be
  // selected in no other context). Returns the bitmap it replaced, which may be the context's
  // own 1 x 1 bitmap; null when this is not a memory context, bitmap is null or selected
  // elsewhere (nothing changes then).
  CBitmap* SelectObject(CBitmap* bitmap);
  const CPen& GetCurrentPen() const { return m_pen; }
  const CBrush& GetCurrentBrush() const { return m_brush; }
  const CFont& GetCurrentFont() const { return m_font; }
  CBitmap* GetCurrentBitmap() const { return m_bitmap; }

  // Colours and modes; each setter returns the previous value.
  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_textColor; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return m_bkColor; }
  int SetBkMode(int mode);
  int GetBkMode() const { return m_bkMode; }
  int SetStretchBltMode(int mode);
  int GetStretchBltMode() const { return m_stretchMode; }

  // Mapping. Setters return the previous value.
  int SetMapMode(int mode);
  int GetMapMode() const { return m_mapMode; }
  POINT SetWindowOrg(int x, int y);
  POINT GetWindowOrg() const { return m_windowOrg; }
  POINT SetViewportOrg(int x, int y);
  SIZE SetWindowExt(int cx, int cy);
  SIZE GetWindowExt() const { return m_windowExt; }
  SIZE SetViewportExt(int cx, int cy);
  SIZE GetViewportExt() const { return m_viewportExt; }
  void LPtoDP(POINT* points, int count) const;
  void LPtoDP(RECT* rect) const;
  void DPtoLP(POINT* points, int count) const;
  void DPtoLP(RECT* rect) const;

  // The area that can be painted, in logical units, normalised: SIMPLEREGION, NULLREGION when
  // it is empty, ERROR (rect set to 0) without a surface.
  virtual int GetClipBox(RECT* rect) const;

  // Lines and shapes.
  POINT MoveTo(int x, int y);
  POINT GetCurrentPosition() const { return m_position; }
  BOOL LineTo(int x, int y);
  BOOL Rectangle(int left, int top, int right, int bottom);
  BOOL Ellipse(int left, int top, int right, int bottom);
  // The counter-clockwise arc of the ellipse in the rectangle, from the ray to (xStart, yStart)
  // to the ray to (xEnd, yEnd); the same two points give the whole ellipse.
  BOOL Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
  void FillSolidRect(const RECT& rect, COLORREF color);
  BOOL FillRect(const RECT& rect, const CBrush& brush);

  // Text in the selected font and colours, the top-left of its cell at (x, y).
  BOOL TextOut(int x, int y, const CString& text);
  // options ETO_OPAQUE fills rect with the background colour, ETO_CLIPPED clips the text to
  // rect; rect may be null when neither is given.
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const CString& text);
  // Width of the text along its line and the cell height, in the selected font.
  SIZE GetTextExtent(const CString& text) const;
  BOOL GetTextMetrics(TEXTMETRIC* metrics) const;

  // Blits from the bitmap selected into the memory context source. FALSE when source has no
  // bitmap, the operation is not offered, or a size is not positive.
  BOOL BitBlt(int x, int y, int width, int height, const CDC* source, int xSrc, int ySrc, DWORD rop);
  BOOL StretchBlt(int x, int y, int width, int height, const CDC* source, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, DWORD rop);
  // Pixels of the transparent colour are left out.
  BOOL TransparentBlt(int x, int y, int width, int height, const CDC* source, int xSrc, int ySrc, int srcWidth,
                      int srcHeight, COLORREF transparent);
  // Source pixels where the 1-bit mask is 1 (rop MAKEROP4(SRCCOPY, DSTCOPY)); the rest stays.
  BOOL MaskBlt(int x, int y, int width, int height, const CDC* source, int xSrc, int ySrc, const CBitmap& mask,
               int xMask, int yMask, DWORD rop);
  // The source rectangle of the bitmap stretched into dest (a picture's own drawing, as ATL's
  // CImage::StretchBlt does). FALSE for a null bitmap or an empty rectangle.
  BOOL StretchBitmap(const CBitmap& bitmap, const RECT& dest, const RECT& source, DWORD rop);

 protected:
  // The resolved drawing operations, in logical units, with the current state. Only called with
  // non-empty input.
  virtual void PaintLine(POINT from, POINT to);
  virtual void PaintRectangle(const RECT& rect);
  virtual void PaintEllipse(const RECT& rect);
  virtual void PaintArc(const RECT& rect, POINT start, POINT end);
  virtual void PaintFill(const RECT& rect, COLORREF color);
  virtual void PaintText(POINT at, UINT options, const RECT* rect, const CString& text);
  virtual SIZE MeasureText(const CString& text) const;
  virtual void MeasureFont(TEXTMETRIC* metrics) const;
  // kind names the public call ("BitBlt", "StretchBlt", "TransparentBlt", "MaskBlt",
  // "StretchBitmap"); source is in the image's pixels; mask may be null; transparent is -1
  // when no colour is left out.
  struct BlitCall {
    BlitCall(const char* kindName, const RECT& destRect, const RECT& sourceRect)
        : kind(kindName), dest(destRect), source(sourceRect) {}
    const char* kind;
    RECT dest;
    const QImage* image = nullptr;
    RECT source;
    DWORD rop = SRCCOPY;
    int64_t transparent = -1;
    const QImage* mask = nullptr;
    POINT maskOrigin;
  };
  virtual void PaintImage(const BlitCall& call);

  // Subclasses that own their surface (the printer context) bind their painter here; clip is
  // in device units.
  void BindPainter(QPainter* painter, const RECT& clip);

 private:
  void ReleaseSurface();
  void ApplyTransform();
  QTransform MappingTransform() const;
  BOOL Blit(BlitCall call, const CDC* source);
  // The Qt pens of the text colour and of the selected pen, made again only when they change.
  const QPen& TextPen();
  const QPen& ShapePen();
  // The image the painter draws on when logical units map to its pixels by a whole-pixel shift
  // (offset: logical to image pixels); null otherwise.
  QImage* ImageSurface(QPoint* offset) const;

  QPainter* m_painter = nullptr;
  std::unique_ptr<QPainter> m_ownPainter;  // memory contexts paint their bitmap with it
  QTransform m_baseTransform;              // the attached painter's own transform
  bool m_restorePainter = false;           // the painter's state was saved when attached
  RECT m_deviceClip;
  bool m_memory = false;
  CBitmap m_ownBitmap;  // the 1 x 1 bitmap of a fresh memory context
  CBitmap* m_bitmap = nullptr;

  CPen m_pen;
  CBrush m_brush;
  CFont m_font;
  COLORREF m_textColor = 0;
  COLORREF m_bkColor = 0xFFFFFF;
  int m_bkMode = OPAQUE;
  int m_stretchMode = BLACKONWHITE;
  int m_mapMode = MM_TEXT;
  POINT m_windowOrg;
  POINT m_viewportOrg;
  SIZE m_windowExt{1, 1};
  SIZE m_viewportExt{1, 1};
  POINT m_position;

  QPen m_textPen{ColorRefToQColor(0)};
  COLORREF m_textPenColor = 0;  // the colour m_textPen was made for
  QPen m_shapePen{CPen().ToQPen()};
  CPen m_shapePenOf;  // the pen m_shapePen was made for
};
