/*
 * Draws the sample as three framed columns of vertical text: plain, selected and matched. The
 * layout is computed by free functions from rectangles and text lengths alone, which lets it be
 * checked without painting. paintEvent feeds them the widget's size and then draws with one font
 * for all columns but a separate pitch for each.
 */
#include "ui/options/preview_static.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "platform/gui/font_substitutions.h"
#include "platform/gui/gdi_types.h"
#include "ui/platform/qt_text.h"

namespace {

constexpr int kFrameInset = 5;
constexpr int kTextInset = 2;
constexpr int kMinimumLongest = 3;
constexpr int kSampleWeight = 100;
constexpr int kCharacterFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;

RECT Shrink(const RECT& r, int by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

}  // namespace

// An empty text takes the whole height as its pitch, which also avoids dividing by zero.
int CharacterPitch(const RECT& area, int length) {
  const int height = area.bottom - area.top;
  return std::min(area.right - area.left, length > 0 ? height / length : height);
}

POINT CharacterPosition(const RECT& area, int pitch, int index) {
  // The limit matters only for a pitch wider than the area: from 0 to 10 with pitch 20 gives 5 -
  // 10 + 2 = -3, raised to 0.
  const int centre = (area.left + area.right) / 2;
  return {std::max(area.left, centre - pitch / 2 + 2), area.top + index * pitch};
}

CPreviewLayout LayoutPreview(const RECT& client, const std::array<int, 3>& textLengths) {
  CPreviewLayout layout;
  layout.frame = Shrink(client, kFrameInset);
  const RECT& f = layout.frame;
  const int width = f.right - f.left;
  // Multiplying before dividing spreads the remainder: a width of 101 gives offsets 33 and 67, so
  // columns of 33, 34 and 34.
  layout.dividers = {f.left + width / 3, f.left + width * 2 / 3};
  const std::array<int, 4> edges = {f.left, layout.dividers[0], layout.dividers[1], f.right};
  for (size_t i = 0; i < 3; ++i) {
    layout.textAreas[i] = Shrink({edges[i], f.top, edges[i + 1], f.bottom}, kTextInset);
    layout.pitches[i] = CharacterPitch(layout.textAreas[i], textLengths[i]);
  }
  // The longest text sets one height for all columns, and the minimum keeps short samples from
  // growing too large.
  const int longest = std::max(kMinimumLongest, *std::max_element(textLengths.begin(), textLengths.end()));
  layout.fontHeight = CharacterPitch(layout.textAreas[0], longest);
  return layout;
}

void CPreviewStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const RECT client = {0, 0, width(), height()};
  painter.fillRect(rect(), ColorRefToQColor(m_bkColor));
  std::array<int, 3> lengths;
  for (size_t i = 0; i < 3; ++i) lengths[i] = m_texts[i].GetLength();
  const CPreviewLayout layout = LayoutPreview(client, lengths);
  const RECT& f = layout.frame;
  painter.setPen(QPen(ColorRefToQColor(m_frameColor), 1));
  // RECT's right and bottom are exclusive, while drawRect with a one-pixel pen covers one pixel
  // more than its size, hence the - 1.
  painter.drawRect(f.left, f.top, f.right - f.left - 1, f.bottom - f.top - 1);
  for (const int x : layout.dividers) painter.drawLine(x, f.top, x, f.bottom - 1);

  QFont font(ToQString(m_fontName));
  font.setWeight(QtFontWeight(kSampleWeight));
  // The height is the character cell's, leading included, as the system asks for its faces.
  const int cell = std::max(1, layout.fontHeight);
  font.setPixelSize(cell);
  const int drawnCell = QFontMetrics(font).height();
  // Scales the font down until its full line fits the cell: a cell of 33 drawn 48 high gives 33 *
  // 33 / 48 = 22.
  if (drawnCell > cell) font.setPixelSize(std::max(1, cell * cell / drawnCell));
  painter.setFont(font);
  // Opaque mode paints each character's own background, so the selection and match colours appear
  // behind the text only.
  painter.setBackgroundMode(Qt::OpaqueMode);
  const std::array<std::pair<COLORREF, COLORREF>, 3> colours = {
      {{m_textColor, m_bkColor}, {m_selectColor, m_selectBkColor}, {m_matchColor, m_matchBkColor}}};
  for (size_t column = 0; column < 3; ++column) {
    painter.setPen(ColorRefToQColor(colours[column].first));
    painter.setBackground(ColorRefToQColor(colours[column].second));
    const int pitch = layout.pitches[column];
    const QString text = ToQString(m_texts[column]);
    for (int i = 0; i < text.size(); ++i) {
      const POINT at = CharacterPosition(layout.textAreas[column], pitch, i);
      painter.drawText(QRect(at.x, at.y, pitch, pitch), kCharacterFlags, text.mid(i, 1));
    }
  }
}
