/*
 * Redirects drawing for an area into a bitmap-backed context, or onto the target's own surface in
 * kTarget mode. The constructor picks the route, and only a fully built buffer sets m_buffered.
 * The destructor reads that flag, so a failed setup or a direct surface copies nothing back.
 */
#include "page/mem_dc.h"

namespace {

constexpr int32_t kAlignment = 10;

// Left 13 becomes 10, and right 27 becomes 30 through AlignUp.
int32_t AlignDown(int32_t value) { return value - value % kAlignment; }
int32_t AlignUp(int32_t value) {
  const int32_t rest = value % kAlignment;
  return rest == 0 ? value : value - rest + kAlignment;
}

RECT ClipBoxOf(const CDC* target) {
  RECT box;
  target->GetClipBox(&box);
  return box;
}

}  // namespace

RECT AlignToTens(const RECT& rect) {
  return RECT{AlignDown(rect.left), AlignDown(rect.top), AlignUp(rect.right), AlignUp(rect.bottom)};
}

CMemDC::CMemDC(CDC* target) : CMemDC(target, ClipBoxOf(target)) {}

CMemDC::CMemDC(CDC* target, const RECT& area, MemDCSurface surface) : m_target(target), m_area(AlignToTens(area)) {
  if (surface == MemDCSurface::kTarget) {
    if (!AttachToSurfaceOf(*target, m_area)) return;
    // The window origin is the area's, as in the buffer; the mapping stays one to one.
    SetWindowOrg(m_area.left, m_area.top);
    SetViewportOrg(m_area.left, m_area.top);
    FillSolidRect(m_area, target->GetBkColor());
    return;
  }
  // A bitmap is sized in pixels, so the logical area is converted first.
  RECT device = m_area;
  target->LPtoDP(&device);
  const int width = device.right - device.left;
  const int height = device.bottom - device.top;
  CreateCompatibleDC(target);
  if (width <= 0 || height <= 0 || !m_bitmap.CreateCompatibleBitmap(target, width, height)) {
    return;
  }
  SelectObject(&m_bitmap);
  SetMapMode(target->GetMapMode());
  SetWindowExt(target->GetWindowExt().cx, target->GetWindowExt().cy);
  SetViewportExt(target->GetViewportExt().cx, target->GetViewportExt().cy);
  // Puts the area's corner at the bitmap's first pixel, so callers keep the target's coordinates.
  SetWindowOrg(m_area.left, m_area.top);
  m_buffered = true;
  FillSolidRect(m_area, target->GetBkColor());
}

CMemDC::~CMemDC() {
  if (m_buffered) {
    m_target->BitBlt(m_area.left, m_area.top, m_area.right - m_area.left, m_area.bottom - m_area.top, this, m_area.left,
                     m_area.top, SRCCOPY);
  }
  // Runs before m_bitmap is destroyed, so the bitmap is no longer selected into a live context
  // when it is deleted.
  DeleteDC();
}
