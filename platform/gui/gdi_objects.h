// Pens, brushes and fonts with GDI's meaning, as values: selecting one into a device context
// copies it, and SelectObject gives back the one it replaced, so nothing is leaked or freed
// twice. A font's height is the height of its character cell (ascent + descent) when positive
// and the height of its characters (the em) when negative, as in GDI; weights up to 500 draw
// as the regular face. User-interface thread only (fonts need the QGuiApplication).
#pragma once

#include <QFont>
#include <QPen>

#include "platform/cstring.h"
#include "platform/gui/gdi_types.h"

class CPen {
 public:
  // The stock black pen: solid, width 1.
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);

  int GetStyle() const { return m_style; }
  int GetWidth() const { return m_width; }
  COLORREF GetColor() const { return m_color; }
  // Width 0 and 1 draw one device pixel wide whatever the mapping; PS_NULL draws nothing.
  QPen ToQPen() const;
  friend bool operator==(const CPen&, const CPen&) = default;

 private:
  int m_style = PS_SOLID;
  int m_width = 1;
  COLORREF m_color = 0;
};

class CBrush {
 public:
  // The stock white brush.
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
  // The hollow brush: shapes are outlined, not filled.
  static CBrush Hollow();

  bool IsHollow() const { return m_hollow; }
  COLORREF GetColor() const { return m_color; }
  friend bool operator==(const CBrush&, const CBrush&) = default;

 private:
  COLORREF m_color = 0xFFFFFF;
  bool m_hollow = false;
};

struct TEXTMETRIC {
  int32_t tmHeight = 0;  // ascent + descent: the cell height
  int32_t tmAscent = 0;
  int32_t tmDescent = 0;
  int32_t tmInternalLeading = 0;  // cell height less the em
  int32_t tmExternalLeading = 0;
  int32_t tmAveCharWidth = 0;
  int32_t tmMaxCharWidth = 0;
};

// Cell height of a font created with height 0 ("a default size").
constexpr int kDefaultFontCellHeight = 16;
// The largest height, in pixels, a font is made with; CreateFont clamps larger ones to it.
constexpr int kMaxFontHeight = 1 << 16;

class CFont {
 public:
  // The default font: height 0, regular weight, face "宋体".
  CFont() = default;
  // GDI's CreateFont. Width (0: the face's own proportions), orientation, character set,
  // precision, quality and pitch are accepted and have no effect; an empty face is "宋体"; the
  // escapement (tenths of a degree, counter-clockwise) turns the text about its reference point;
  // a height beyond kMaxFontHeight either way is clamped to it.
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, const CString& face);

  int GetHeight() const { return m_height; }
  int GetWidth() const { return m_width; }
  int GetEscapement() const { return m_escapement; }
  int GetWeight() const { return m_weight; }
  const CString& GetFaceName() const { return m_face; }

  // The Qt font whose ascent + descent is the cell height (within one pixel) on a pixel device,
  // with the face substitutions installed. Resolved once per font value.
  const QFont& ToQFont() const;
  friend bool operator==(const CFont& a, const CFont& b) {
    return a.m_height == b.m_height && a.m_width == b.m_width && a.m_escapement == b.m_escapement &&
           a.m_weight == b.m_weight && a.m_italic == b.m_italic && a.m_underline == b.m_underline &&
           a.m_strikeOut == b.m_strikeOut && a.m_face == b.m_face;
  }

 private:
  int m_height = 0;
  int m_width = 0;
  int m_escapement = 0;
  int m_weight = FW_NORMAL;
  bool m_italic = false;
  bool m_underline = false;
  bool m_strikeOut = false;
  CString m_face = u"宋体";
  mutable QFont m_qfont;
  mutable bool m_resolved = false;
};
