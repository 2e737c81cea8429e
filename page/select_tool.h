// The text-selection tool (modes 3 and 8): a drag selects the characters from the press to the
// mouse, a right click on the selection keeps it and asks the view for the context menu, and a
// click on a bookmark marker asks the view to edit its note. User-interface thread only.
#pragma once

#include "page/page_tool.h"

class CSelectTool : public CPageTool {
 public:
  using CPageTool::CPageTool;

  // A right press on a highlighted element keeps the selection. Otherwise a selection of
  // another type is cleared, the Control key (MK_CONTROL) sets the selection mode, and the
  // grab code under the point decides the drag: from outside or inside an element the
  // selection starts at the point.
  int32_t OnPagePress(UINT keys, int32_t x, int32_t y) override;
  // The selection follows the mouse (grab codes 9, 10, 12); an edge or corner grabbed (0-7)
  // moves that side of the drag rectangle. Nothing during a right press.
  int32_t OnPageMove(UINT keys, int32_t x, int32_t y) override;
  // A right release posts kMsgContextMenu with the client point and the number of selected
  // elements. Any other release ends the drag, then a click on an emphasis mark selects it and
  // sends kMsgEmphasisMark, one on a bookmark marker posts kMsgEditBookmark and highlights it,
  // and one on a book page mark sends kMsgPageMark.
  int32_t OnPageRelease(UINT keys, int32_t x, int32_t y, ReleaseButton button) override;

 private:
  // The single selected element's rectangle with the sides of the edge code (0-7) moved to the
  // point; other codes move nothing. The unset rectangle when not exactly one is selected.
  RECT ResizedRect(HandleCode code, int32_t x, int32_t y);
  void InvalidateDragRect();
  // The emphasis-mark, bookmark and page-mark steps of a release.
  void ReleaseOnMarks(int32_t x, int32_t y);
};
