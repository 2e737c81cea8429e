// Drawing of blocks and rows: text block frames and row separator lines in the frame pass, and
// picture blocks in the picture-block pass.
#include <algorithm>

#include "page/draw_support.h"
#include "page/element_visitor.h"
#include "page/glyph_element.h"
#include "page/page_block.h"
#include "page/page_geometry.h"
#include "page/page_root.h"
#include "page/text_row.h"
#include "platform/gui/device_context.h"

namespace {

// True when the glyph's rectangle A covers more than half of r's width and of its height.
bool CoversMostOf(const CPageElement& glyph, const RECT& r) {
  const RECT& g = glyph.GetRect(true);
  // The differences are taken in 64 bits because the span between two 32-bit coordinates may not
  // fit in 32.
  int64_t width = int64_t{std::min(g.right, r.right)} - std::max(g.left, r.left);
  int64_t height = int64_t{std::min(g.bottom, r.bottom)} - std::max(g.top, r.top);
  if (width <= 0 || height <= 0) {
    width = -1;
    height = -1;
  }
  // Doubling the overlap avoids the rounding of a halved size. For r 100 wide and 41 high the
  // overlap must be at least 51 by 21; exactly half, 50, is not enough.
  return width * 2 > int64_t{r.right} - r.left && height * 2 > int64_t{r.bottom} - r.top;
}

}  // namespace

int32_t CTextBlock::Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) {
  if (pass == kPassPictureBlocks) {
    return 1;
  }
  if (pass != kPassFrames) {
    return CElementContainer::Draw(dc, clip, pass, flags);
  }
  // Returning here also skips the children, so a block whose frame is off shows no row separators
  // either.
  if (FramesHiddenInPrint(flags) || !GetDrawFrame()) {
    return 1;
  }
  DrawRectOutline(dc, ScaleRect(GetRect(DrawsArrangementA(flags))), FramePen(flags));
  return CElementContainer::Draw(dc, clip, pass, flags);
}

// Reports success in every pass without drawing and without visiting children.
int32_t CTableBlock::Draw(CDC*, const RECT&, int32_t, int32_t) { return 1; }

int32_t CImageBlock::Draw(CDC* dc, const RECT& /*clip*/, int32_t pass, int32_t flags) {
  if (pass != kPassPictureBlocks) {
    return 0;
  }
  const RECT& r = GetRect(DrawsArrangementA(flags));
  CPageRoot* root = GetPageRoot();
  if (root == nullptr) {
    return 0;
  }
  int32_t covering = 0;
  // The search uses the same unscaled rectangle that the picture is drawn in.
  for (CPageElement* glyph : CollectElementsInRect(root, r.left, r.top, r.right, r.bottom, kElementGlyph, true)) {
    if (!static_cast<CGlyphElement*>(glyph)->GetEmendation().IsEmpty() && CoversMostOf(*glyph, r)) {
      ++covering;
    }
  }
  // Exactly one covering glyph with an emendation suppresses the picture, and the block still
  // counts as drawn. With none, or with two or more, the picture is drawn.
  if (covering == 1) {
    return 1;
  }
  CPageImage* picture = root->FindImage(m_pictureName);
  if (picture == nullptr) {
    return 0;
  }
  // The rectangle goes in unscaled with the zoom beside it, unlike the frames, which pass through
  // ScaleRect first.
  picture->DrawScaled(dc, root->GetZoom(), r.left, r.top, r.right, r.bottom);
  return 1;
}

int32_t CTextRow::Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) {
  if (pass != kPassFrames) {
    return CElementContainer::Draw(dc, clip, pass, flags);
  }
  const auto* block = static_cast<const CElementContainer*>(GetParent());
  // The null test must come first, as the rest uses the parent. The last child draws no line, so a
  // block of four rows gets three.
  if (block == nullptr || block->IndexOfChild(this) == block->GetChildCount() - 1 || FramesHiddenInPrint(flags)) {
    return 1;
  }
  const RECT shown = ScaleRect(GetRect(DrawsArrangementA(flags)));
  const CPen previous = dc->SelectObject(FramePen(flags));
  dc->MoveTo(shown.left, shown.top);
  // Rows of an "htext" block get the line along their top edge, rows of any other type along their
  // left edge.
  if (block->GetAttribute(u"type") == u"htext") {
    dc->LineTo(shown.right, shown.top);
  } else {
    dc->LineTo(shown.left, shown.bottom);
  }
  // Puts the earlier pen back, so that later drawing on this device context does not inherit the
  // frame pen.
  dc->SelectObject(previous);
  return 1;
}
