// CMemDC: a memory context over an area of a screen context, so that a repaint is drawn into a
// buffer first and copied to the screen in one piece, showing no intermediate state. The
// buffer covers the area widened to multiples of 10 and starts in the target's background
// colour; drawing goes to it in the target's logical units. User-interface thread only.
#pragma once

#include "platform/gui/bitmap.h"
#include "platform/gui/device_context.h"

class CMemDC : public CDC {
 public:
  // target (not owned) must outlive the object; area in the target's logical units, the
  // target's clip box when none is given.
  explicit CMemDC(CDC* target);
  CMemDC(CDC* target, const RECT& area);
  // Copies the buffer to the target at the same place.
  ~CMemDC() override;

  // The buffered area in logical units, widened to multiples of 10.
  const RECT& GetArea() const { return m_area; }

 private:
  CBitmap m_bitmap;
  CDC* m_target;
  RECT m_area;
  bool m_buffered = false;
};

// The rectangle widened to multiples of 10: left and top down, right and bottom up (for negative
// values the remainder takes their sign, as division does).
RECT AlignToTens(const RECT& rect);
