// CMemDC: a memory context over an area of a screen context, so that a repaint is drawn into a
// buffer first and copied to the screen in one piece, showing no intermediate state. The
// buffer covers the area widened to multiples of 10 and starts in the target's background
// colour; drawing goes to it in the target's logical units. Over a surface that is buffered
// already (a widget's), the same drawing can go straight to the target, clipped to that area,
// with the same pixels and no copy. User-interface thread only.
#pragma once

#include "platform/gui/bitmap.h"
#include "platform/gui/device_context.h"

// Where a CMemDC draws: into a buffer of its own, or straight on the target's surface (which
// must not be read back through the context: it has no bitmap).
enum class MemDCSurface { kBuffer, kTarget };

class CMemDC : public CDC {
 public:
  // target (not owned) must outlive the object and draw nothing while it lives; area in the
  // target's logical units, the target's clip box when none is given.
  explicit CMemDC(CDC* target);
  CMemDC(CDC* target, const RECT& area, MemDCSurface surface = MemDCSurface::kBuffer);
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
