// The magnifier (mode 6): a lens that follows the mouse over the page and shows the page under
// it at zoom 1, drawn over the painted page through the lens mask with a frame round it. A
// double click switches it off and on; it starts on. The three pictures come from the tool's
// host on first use; without them the lens draws nothing. User-interface thread only.
#pragma once

#include "page/page_tool.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/device_context.h"

class CMagnifierTool : public CPageTool {
 public:
  CMagnifierTool(CPageRoot* root, ToolMode mode, bool useA) : CPageTool(root, mode, useA) {}

  // The lens follows the point (page units) while it is on or a button is down, as long as the
  // point lies on the page (0 <= x < width, 0 < y < height): its old and new boxes are
  // repainted. 1 when it moved, else 0.
  int32_t OnPageMove(UINT keys, int32_t x, int32_t y) override;
  int32_t OnPageRelease(UINT keys, int32_t x, int32_t y, ReleaseButton button) override;
  int32_t OnPagePress(UINT keys, int32_t x, int32_t y) override;
  // Draws the lens at the drag end into dc (the painted page in display units): the root drawn
  // at zoom 1 with the pass and flags, shown where the lens mask is set, the frame over it
  // where the frame mask is set. Nothing while off and no button is down, off the page, or
  // without the pictures.
  void DrawOverlay(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) override;
  // The lens is composed over what the page drew under it.
  bool ReadsBackTheDrawing() const override { return true; }
  // Switches the lens off or on at the point.
  int32_t OnDoubleClick(UINT keys, int32_t x, int32_t y) override;
  // Moves the lens (OnPageMove) and shows the tool cursor, with or without a button down.
  int32_t OnMouseMove(UINT keys, int32_t x, int32_t y) override;

  bool IsActive() const { return m_active; }
  // The lens mask's size; 0 x 0 until the pictures are loaded.
  SIZE GetLensSize() const { return SIZE{m_lensWidth, m_lensHeight}; }
  // The client area the lens covers when centred on the page point: the lens size around the
  // display point, one more to the right and bottom.
  RECT LensBoxAt(int32_t x, int32_t y);

 private:
  // Loads the pictures from the host once; true when the lens can be drawn.
  bool LoadPictures();
  bool IsOnPage(int32_t x, int32_t y) const;
  // Repaints the lens at the drag end and at the point, then moves the drag end there.
  void MoveLens(int32_t x, int32_t y);
  // The lens box around a display point.
  RECT BoxAround(POINT display) const;

  // The bitmaps outlive the contexts they are selected into.
  CBitmap m_framePicture;
  CBitmap m_lensMask;
  CBitmap m_frameMask;
  CBitmap m_lensBitmap;
  CDC m_frameDC;
  CDC m_lensDC;
  int32_t m_lensWidth = 0;
  int32_t m_lensHeight = 0;
  bool m_active = true;
  bool m_triedLoading = false;
  bool m_ready = false;
};
