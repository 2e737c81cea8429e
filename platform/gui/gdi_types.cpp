/*
 * Converts colours between COLORREF, RGBQUAD and Qt's types one named channel at a time, so no
 * conversion depends on another type's byte order, and rectangles between edges and sizes.
 */
#include "platform/gui/gdi_types.h"

QColor ColorRefToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

COLORREF QColorToColorRef(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

RGBQUAD ColorRefToRgbQuad(COLORREF color) {
  return RGBQUAD{static_cast<BYTE>(GetBValue(color)), static_cast<BYTE>(GetGValue(color)),
                 static_cast<BYTE>(GetRValue(color)), 0};
}

COLORREF RgbQuadToColorRef(const RGBQUAD& quad) { return RGB(quad.rgbRed, quad.rgbGreen, quad.rgbBlue); }

QRgb RgbQuadToQRgb(const RGBQUAD& quad) { return qRgb(quad.rgbRed, quad.rgbGreen, quad.rgbBlue); }

RGBQUAD QRgbToRgbQuad(QRgb rgb) {
  return RGBQUAD{static_cast<BYTE>(qBlue(rgb)), static_cast<BYTE>(qGreen(rgb)), static_cast<BYTE>(qRed(rgb)), 0};
}

QRect RectToQRect(const RECT& rect) {
  return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

RECT QRectToRect(const QRect& rect) {
  // Adds the width to x rather than calling QRect::right(), which is x + width - 1: x 10 and width
  // 20 must give 30, not 29.
  return RECT{rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

bool IsRectEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }
