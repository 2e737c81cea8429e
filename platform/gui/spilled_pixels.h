// The pixels of an image around a rectangle, kept before a drawing that may spill over the
// rectangle and put back after it: the same as clipping that drawing to the rectangle, and for
// a glyph many times cheaper, since Qt's raster engine builds a clip anew over every line of the
// whole image.
#pragma once

#include <QImage>
#include <QRect>

class CSpilledPixels {
 public:
  // Keeps the pixels of area (cut to the image) that lie outside keep. Nothing is kept, and
  // IsKept() is false, when the image's pixels are not whole bytes or its data is shared (a
  // write would detach it from the painter drawing on it).
  CSpilledPixels(QImage& image, const QRect& area, const QRect& keep);
  bool IsKept() const { return m_kept; }
  // Puts the kept pixels back; the pixels inside keep stay as drawn.
  void Restore();

 private:
  QImage& m_image;
  QRect m_area;
  QRect m_keep;
  QImage m_saved;  // m_area's pixels
  bool m_kept = false;
};
