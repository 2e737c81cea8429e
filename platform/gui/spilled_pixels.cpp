/*
 * Copies an area of an image before a drawing and afterwards writes back the parts of each row
 * that lie outside the kept rectangle.
 */
#include "platform/gui/spilled_pixels.h"

#include <cstring>

CSpilledPixels::CSpilledPixels(QImage& image, const QRect& area, const QRect& keep)
    : m_image(image), m_area(area & image.rect()), m_keep(keep) {
  if (image.depth() < 8 || !image.isDetached()) return;
  m_saved = image.copy(m_area);
  m_kept = !m_saved.isNull() || m_area.isEmpty();
}

void CSpilledPixels::Restore() {
  if (!m_kept || m_area.isEmpty()) return;
  const int bytes = m_image.depth() / 8;
  const QRect inside = m_keep & m_area;
  for (int y = m_area.top(); y <= m_area.bottom(); ++y) {
    uchar* row = m_image.scanLine(y);
    const uchar* saved = m_saved.constScanLine(y - m_area.top());
    const auto put = [&](int left, int right) {  // the columns [left, right)
      if (right > left) std::memcpy(row + left * bytes, saved + (left - m_area.left()) * bytes, (right - left) * bytes);
    };
    // QRect's right and bottom are inclusive, hence the + 1. With area columns 0 to 9 and keep 3
    // to 5, a crossing row restores [0, 3) and [6, 10).
    if (inside.isEmpty() || y < inside.top() || y > inside.bottom()) {
      put(m_area.left(), m_area.right() + 1);
    } else {
      put(m_area.left(), inside.left());
      put(inside.right() + 1, m_area.right() + 1);
    }
  }
}
