// The anchor of the page benchmark: Qt's own text engine (QTextLayout) laying out and drawing
// the same characters in the same cells, one layout a segment with one character a line.
#pragma once

#include <QImage>
#include <QRect>
#include <QTextLayout>
#include <memory>
#include <vector>

#include "bench/page/bench_page.h"

// The page's segments laid out at a zoom in the face.
class CQtPageLayouts {
 public:
  CQtPageLayouts(const CBenchPage& page, const QString& face, double zoom);

  // Draws every layout that reaches into the area (display units of the whole page) into
  // image, whose top-left corner shows the area's top-left corner.
  void Draw(QImage* image, const QRect& area) const;
  int LineCount() const;

 private:
  struct Laid {
    std::unique_ptr<QTextLayout> layout;
    QRect box;  // display units
  };
  std::vector<Laid> m_laid;
};
