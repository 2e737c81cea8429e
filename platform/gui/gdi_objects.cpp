#include "platform/gui/gdi_objects.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/gui/font_substitutions.h"

namespace {

QString ToQString(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }

// Cell height (ascent + descent) per pixel of em size for a face, weight and slant, measured
// once at 100 pixels.
double CellPerEmPixel(const QFont& font) {
  static std::map<std::tuple<QString, int, bool>, double> cache;
  const auto key = std::make_tuple(font.family(), static_cast<int>(font.weight()), font.italic());
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  QFont probe(font);
  probe.setPixelSize(100);
  const QFontMetricsF metrics(probe);
  double ratio = (metrics.ascent() + metrics.descent()) / 100.0;
  if (!(ratio > 0.1)) ratio = 1.0;
  cache.emplace(key, ratio);
  return ratio;
}

int CellHeight(const QFont& font) {
  const QFontMetrics metrics(font);
  return metrics.ascent() + metrics.descent();
}

}  // namespace

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  m_style = style;
  m_width = std::max(width, 0);
  m_color = color & 0xFFFFFF;
  return 1;
}

QPen CPen::ToQPen() const {
  if (m_style == PS_NULL) return QPen(Qt::NoPen);
  QPen pen(ColorRefToQColor(m_color));
  if (m_width <= 1) {
    pen.setWidth(1);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);  // the end point is not drawn, as GDI's LineTo
  } else {
    pen.setWidth(m_width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  }
  if (m_style == PS_DASH) pen.setStyle(Qt::DashLine);
  if (m_style == PS_DOT) pen.setStyle(Qt::DotLine);
  return pen;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  m_color = color & 0xFFFFFF;
  m_hollow = false;
  return 1;
}

CBrush CBrush::Hollow() {
  CBrush brush;
  brush.m_hollow = true;
  return brush;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int /*orientation*/, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE /*charSet*/, BYTE /*outPrecision*/, BYTE /*clipPrecision*/,
                       BYTE /*quality*/, BYTE /*pitchAndFamily*/, const CString& face) {
  // A page drawn at any zoom asks for cells no device can draw; the sign keeps its GDI meaning.
  m_height = std::clamp(height, -kMaxFontHeight, kMaxFontHeight);
  m_width = width;
  m_escapement = escapement;
  m_weight = weight;
  m_italic = italic != 0;
  m_underline = underline != 0;
  m_strikeOut = strikeOut != 0;
  m_face = face.IsEmpty() ? CString(u"宋体") : face;
  m_resolved = false;
  return 1;
}

const QFont& CFont::ToQFont() const {
  if (m_resolved) return m_qfont;
  InstallFontSubstitutions();
  QFont font(ToQString(m_face));
  font.setWeight(QtFontWeight(m_weight));
  font.setItalic(m_italic);
  font.setUnderline(m_underline);
  font.setStrikeOut(m_strikeOut);
  if (m_height < 0) {
    font.setPixelSize(-m_height);
  } else {
    const int cell = m_height == 0 ? kDefaultFontCellHeight : m_height;
    int pixels = std::max(1, static_cast<int>(std::lround(cell / CellPerEmPixel(font))));
    font.setPixelSize(pixels);
    // Rounding of the face's metrics can leave the cell one pixel off; step towards it.
    for (int step = 0; step < 3; ++step) {
      const int measured = CellHeight(font);
      if (measured > cell + 1 && pixels > 1) {
        font.setPixelSize(--pixels);
      } else if (measured < cell - 1) {
        font.setPixelSize(++pixels);
      } else {
        break;
      }
    }
  }
  m_qfont = font;
  m_resolved = true;
  return m_qfont;
}
