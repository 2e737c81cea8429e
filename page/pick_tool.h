// The tools that pick what lies under a click: the bookmark tool (mode 12 and every mode without
// a tool of its own) asks the view to place a bookmark at the click or to edit the note of the
// bookmark marker there; the glyph tool (mode 28) does the same for a single character cell.
// Nothing happens unless the click falls on exactly one sheet and a view is bound.
// User-interface thread only.
#pragma once

#include "page/page_tool.h"

class CPickTool : public CPageTool {
 public:
  // pickedType is what an edit is asked for: kElementMarker or kElementGlyph.
  CPickTool(CPageRoot* root, ToolMode mode, bool useA, ElementType pickedType)
      : CPageTool(root, mode, useA), m_pickedType(pickedType) {}

  // Any button: with an element of the picked type under the point (for glyphs, exactly one)
  // posts kMsgEditBookmark with its note and number and highlights it, else posts
  // kMsgAddBookmark with the sheet's page number and the point. Then the default release.
  int32_t OnPageRelease(UINT keys, int32_t x, int32_t y, ReleaseButton button) override;

 private:
  ElementType m_pickedType;
};

class CMarkerPickTool : public CPickTool {
 public:
  CMarkerPickTool(CPageRoot* root, ToolMode mode, bool useA) : CPickTool(root, mode, useA, kElementMarker) {}
};

class CGlyphPickTool : public CPickTool {
 public:
  CGlyphPickTool(CPageRoot* root, ToolMode mode, bool useA) : CPickTool(root, mode, useA, kElementGlyph) {}
};
