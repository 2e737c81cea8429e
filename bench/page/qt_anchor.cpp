/*
 * Shapes and positions each page segment once, in the constructor, for one zoom, so that Draw only
 * paints what already stands. A different zoom needs a new object, because both the line positions
 * and the boxes are stored scaled.
 */
#include "bench/page/qt_anchor.h"

#include <QPainter>
#include <QTextLine>
#include <algorithm>

CQtPageLayouts::CQtPageLayouts(const CBenchPage& page, const QString& face, double zoom) {
  for (const CBenchSegment& segment : page.segments) {
    // At least one, so an empty segment does not divide by zero.
    const int count = std::max<int>(1, static_cast<int>(segment.text.size()));
    const double advance = static_cast<double>(segment.bottom - segment.top) / count;
    // The smaller side sets the font: a box 20 wide and 300 high with 10 characters has an advance
    // of 30 and a cell of 20, so at zoom 3 the font is 60 pixels.
    const double cell = std::min<double>(segment.right - segment.left, advance);
    QFont font(face);
    font.setPixelSize(std::max(1, static_cast<int>(cell * zoom)));
    Laid laid;
    laid.layout = std::make_unique<QTextLayout>(QString::fromStdU16String(segment.text), font);
    laid.layout->setCacheEnabled(true);
    // One character a line: any point may break, and no line is wider than a cell.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->beginLayout();
    for (int i = 0;; ++i) {
      QTextLine line = laid.layout->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(cell * zoom);
      line.setPosition(QPointF(0, i * advance * zoom));
    }
    laid.layout->endLayout();
    // The added pixel keeps a segment truncated to nothing from having an empty box, which
    // intersects would never match.
    laid.box = QRect(static_cast<int>(segment.left * zoom), static_cast<int>(segment.top * zoom),
                     static_cast<int>((segment.right - segment.left) * zoom) + 1,
                     static_cast<int>((segment.bottom - segment.top) * zoom) + 1);
    m_laid.push_back(std::move(laid));
  }
}

void CQtPageLayouts::Draw(QImage* image, const QRect& area) const {
  image->fill(Qt::white);
  QPainter painter(image);
  painter.translate(-area.topLeft());
  painter.setPen(Qt::black);
  for (const Laid& laid : m_laid) {
    if (laid.box.intersects(area)) laid.layout->draw(&painter, laid.box.topLeft(), {}, area);
  }
}

int CQtPageLayouts::LineCount() const {
  int lines = 0;
  for (const Laid& laid : m_laid) lines += laid.layout->lineCount();
  return lines;
}
