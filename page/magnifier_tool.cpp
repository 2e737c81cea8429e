/*
 * Composes a lens over the painted page: the page redrawn at zoom 1, cut out by a mask, with a
 * frame on top. The mouse handlers keep the lens centre as the drag end, in page units, and
 * invalidate the boxes it covers; DrawOverlay later reads that point back and paints. The lens
 * size is unknown until LoadPictures has run, so LensBoxAt and DrawOverlay both call it first. A
 * press or double click can leave the drag end off the page, so DrawOverlay checks it again.
 */
#include "page/magnifier_tool.h"

#include "common/rect_util.h"
#include "page/display_settings.h"
#include "page/page_geometry.h"
#include "page/page_root.h"
#include "page/page_tool_host.h"

namespace {

// The magnified page where the mask bit is 1, what was there before elsewhere.
constexpr DWORD kThroughMask = MAKEROP4(SRCCOPY, DSTCOPY);

RECT UnionOf(const RECT& a, const RECT& b) {
  RECT both;
  UnionRects(&both, a, b);
  return both;
}

}  // namespace

int32_t CMagnifierTool::OnPageMove(UINT, int32_t x, int32_t y) {
  if ((!IsPressed() && !m_active) || !IsOnPage(x, y)) {
    return 0;
  }
  MoveLens(x, y);
  return 1;
}

int32_t CMagnifierTool::OnPageRelease(UINT keys, int32_t x, int32_t y, ReleaseButton button) {
  // Moves first, while the button still counts as pressed, so that a lens switched off also
  // reaches the release point.
  OnPageMove(keys, x, y);
  return CPageTool::OnPageRelease(keys, x, y, button);
}

int32_t CMagnifierTool::OnPagePress(UINT keys, int32_t x, int32_t y) {
  CPageTool::OnPagePress(keys, x, y);
  SetDragStart(POINT{x, y});
  SetDragEnd(POINT{x, y});
  InvalidateClient(LensBoxAt(x, y));
  return 1;
}

int32_t CMagnifierTool::OnDoubleClick(UINT, int32_t x, int32_t y) {
  m_active = !m_active;
  const POINT p = ToPage(x, y);
  // Skips the checks of OnPageMove: when the lens has just been switched off, its old box must
  // still be repainted to erase it.
  MoveLens(p.x, p.y);
  return 1;
}

int32_t CMagnifierTool::OnMouseMove(UINT keys, int32_t x, int32_t y) {
  const POINT p = ToPage(x, y);
  const int32_t moved = OnPageMove(keys, p.x, p.y);
  ShowToolCursor();
  return moved;
}

void CMagnifierTool::MoveLens(int32_t x, int32_t y) {
  const POINT previous = GetDragEnd();
  InvalidateClient(UnionOf(LensBoxAt(x, y), LensBoxAt(previous.x, previous.y)));
  SetDragEnd(POINT{x, y});
}

bool CMagnifierTool::IsOnPage(int32_t x, int32_t y) const {
  const RECT& page = GetRoot()->GetRect(GetUseA());
  const int64_t width = int64_t{page.right} - page.left;
  const int64_t height = int64_t{page.bottom} - page.top;
  // The point is compared with the page's size. Row 0 is left out, so a drag end still at (0, 0)
  // shows no lens.
  return x >= 0 && x < width && y > 0 && y < height;
}

RECT CMagnifierTool::BoxAround(POINT display) const {
  const int64_t halfWidth = m_lensWidth / 2;
  const int64_t halfHeight = m_lensHeight / 2;
  // The extra 1 makes up for halving odd sizes: a width of 21 spans x - 10 to x + 11, while a
  // width of 20 gets a box of 21.
  return RECT{SaturateToInt32(display.x - halfWidth), SaturateToInt32(display.y - halfHeight),
              SaturateToInt32(display.x + halfWidth + 1), SaturateToInt32(display.y + halfHeight + 1)};
}

RECT CMagnifierTool::LensBoxAt(int32_t x, int32_t y) {
  // The lens size comes with the pictures, and the box is needed before the first drawing.
  LoadPictures();
  return BoxAround(ToClient(x, y));
}

bool CMagnifierTool::LoadPictures() {
  if (m_triedLoading || GetHost() == nullptr) {
    return m_ready;
  }
  // Set only once there is a host, so a call without one leaves a later call free to load; after
  // that a failure is final.
  m_triedLoading = true;
  CPageToolHost* host = GetHost();
  if (!host->LoadToolPicture(ToolPicture::kFrame, &m_framePicture) ||
      !host->LoadToolPicture(ToolPicture::kLensMask, &m_lensMask) ||
      !host->LoadToolPicture(ToolPicture::kFrameMask, &m_frameMask) || m_lensMask.GetBitsPerPixel() != 1) {
    return false;
  }
  m_lensWidth = m_lensMask.GetWidth();
  m_lensHeight = m_lensMask.GetHeight();
  m_frameDC.CreateCompatibleDC(nullptr);
  m_frameDC.SelectObject(&m_framePicture);
  m_lensDC.CreateCompatibleDC(nullptr);
  if (!m_lensBitmap.CreateBitmap(m_lensWidth, m_lensHeight, 1, 32, nullptr)) {
    return false;
  }
  m_lensDC.SelectObject(&m_lensBitmap);
  m_ready = true;
  return true;
}

void CMagnifierTool::DrawOverlay(CDC* dc, const RECT&, int32_t pass, int32_t flags) {
  const POINT end = GetDragEnd();
  if ((!IsPressed() && !m_active) || !IsOnPage(end.x, end.y) || dc == nullptr || !LoadPictures()) {
    return;
  }
  CPageRoot* root = GetRoot();
  const RECT box = BoxAround(root->ScalePoint(end.x, end.y));

  // What the target shows under the lens, to compose the lens over.
  CBitmap underBitmap;
  CDC under;
  under.CreateCompatibleDC(dc);
  if (!underBitmap.CreateBitmap(m_lensWidth, m_lensHeight, 1, 32, nullptr)) {
    return;
  }
  under.SelectObject(&underBitmap);
  under.SetMapMode(dc->GetMapMode());
  under.SetWindowExt(dc->GetWindowExt().cx, dc->GetWindowExt().cy);
  under.SetViewportExt(dc->GetViewportExt().cx, dc->GetViewportExt().cy);
  under.BitBlt(0, 0, m_lensWidth, m_lensHeight, dc, box.left, box.top, SRCCOPY);

  // The page at zoom 1 around the drag end. The lens is cleared first: it keeps its pixels from
  // the last drawing, which would show through wherever the page draws nothing.
  const int32_t left = SaturateToInt32(int64_t{end.x} - m_lensWidth / 2);
  const int32_t top = SaturateToInt32(int64_t{end.y} - m_lensHeight / 2);
  const RECT lensClip{left, top, SaturateToInt32(int64_t{left} + m_lensWidth),
                      SaturateToInt32(int64_t{top} + m_lensHeight)};
  const double zoom = root->GetZoom();
  // box was worked out at the real zoom, so this must come after it. Nothing may return before the
  // zoom is put back.
  root->SetZoom(1.0);
  // Puts page point (left, top) on the bitmap's first pixel: a drag end of (50, 50) and a 20 x 20
  // lens give (40, 40). The MaskBlt from this context reads from (left, top) for the same reason.
  m_lensDC.SetWindowOrg(left, top);
  m_lensDC.FillSolidRect(lensClip, CDisplaySettings::GetInstance()->GetColor(CDisplaySettings::kBackground));
  root->Draw(&m_lensDC, lensClip, pass, flags);
  root->SetZoom(zoom);

  under.MaskBlt(0, 0, m_lensWidth, m_lensHeight, &m_lensDC, left, top, m_lensMask, 0, 0, kThroughMask);
  // The frame goes on after the page, so it wins where both masks are set.
  under.MaskBlt(0, 0, m_lensWidth, m_lensHeight, &m_frameDC, 0, 0, m_frameMask, 0, 0, kThroughMask);
  dc->BitBlt(box.left, box.top, m_lensWidth, m_lensHeight, &under, 0, 0, SRCCOPY);
}
