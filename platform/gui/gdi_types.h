// The GDI value types and constants the page model draws with, and the conversions of GDI
// colours to Qt's. COLORREF, RGB and RECT live in platform/types.h.
// Pure values and functions; any thread may use them.
#pragma once

#include <QColor>
#include <QRect>
#include <QRgb>

#include "platform/types.h"

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

// One colour-table entry of a device-independent bitmap: blue first, as stored in BMP files.
struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
  friend bool operator==(const RGBQUAD&, const RGBQUAD&) = default;
};

// Background modes (SetBkMode).
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// Raster operations. MAKEROP4(fore, back) is what MaskBlt takes: fore where the mask bit is 1.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD DSTCOPY = 0x00AA0029;
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) { return ((back << 8) & 0xFF000000) | fore; }

// Stretch modes (SetStretchBltMode). HALFTONE smooths; the others pick pixels.
constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

// Font weights and character set.
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1;

// Mapping modes.
constexpr int MM_TEXT = 1;
constexpr int MM_ANISOTROPIC = 8;

// GetDeviceCaps indexes.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// GetClipBox results.
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;

// The COLORREF as an opaque QColor, and back (alpha dropped).
QColor ColorRefToQColor(COLORREF color);
COLORREF QColorToColorRef(const QColor& color);

// The COLORREF as a colour-table entry (red and blue exchanged into quad order, reserved 0),
// and back.
RGBQUAD ColorRefToRgbQuad(COLORREF color);
COLORREF RgbQuadToColorRef(const RGBQUAD& quad);

// Colour-table entries as Qt keeps them in a QImage colour table (opaque), and back.
QRgb RgbQuadToQRgb(const RGBQUAD& quad);
RGBQUAD QRgbToRgbQuad(QRgb rgb);

// The rectangle as a QRect covering right - left by bottom - top pixels (GDI's right and
// bottom are exclusive), and back.
QRect RectToQRect(const RECT& rect);
RECT QRectToRect(const QRect& rect);

// True when the rectangle covers no pixel: right <= left or bottom <= top.
bool IsRectEmpty(const RECT& rect);
