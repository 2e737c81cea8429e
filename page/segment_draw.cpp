// The drawing of segments (the font of their glyphs, the page-start mark, mark lines, match runs
// over a page picture) and of emphasis marks.
#include "page/segment_draw.h"

#include <algorithm>

#include "common/number_text.h"
#include "common/text_split.h"
#include "page/display_settings.h"
#include "page/draw_support.h"
#include "page/emphasis_mark.h"
#include "page/glyph_element.h"
#include "page/page_geometry.h"
#include "page/segment_element.h"
#include "platform/gui/device_context.h"

namespace {

// Picture positions are ten-thousandths of the sheet's width and height.
constexpr int64_t kPicturePositionScale = 10000;
// Bounds the loop in DrawZigzag, since a band one unit wide would otherwise get a stroke for every
// unit of its height.
constexpr int32_t kMaxZigzagStrokes = 1000;
// The outline that stands for the page-start mark: no bitmap resources are built in.
constexpr int32_t kPageMarkWidth = 20;
constexpr int32_t kPageMarkHeight = 30;

// A stretch of neighbouring matched children, both indices inclusive, so a single child has first
// equal to last.
struct MatchRun {
  int32_t first;
  int32_t last;
  bool selected;
};

bool IsMatched(const CPageElement& child) { return (TextToInt(child.GetAttribute(u"decorator")) & kCharMatch) != 0; }

// One pass over the children; an unmatched child ends the current run. Matched children 2, 3 and 5
// give the runs 2 to 3 and 5 to 5, and two hits that touch become one run.
std::vector<MatchRun> CollectMatchRuns(const CElementContainer& segment) {
  std::vector<MatchRun> runs;
  bool inRun = false;
  for (int32_t i = 0; i < segment.GetChildCount(); ++i) {
    const CPageElement& child = *segment.GetChild(i);
    if (!IsMatched(child)) {
      inRun = false;
      continue;
    }
    if (!inRun) {
      runs.push_back(MatchRun{i, i, false});
      inRun = true;
    }
    runs.back().last = i;
    // One child with highlight 1 is enough to mark the whole run as selected.
    runs.back().selected = runs.back().selected || child.GetHighlight() == 1;
  }
  return runs;
}

// Multiplies before dividing, in 64 bits, so small parts are not lost to truncation: origin 100,
// extent 800 and part 2500 give 100 + 2000000 / 10000 = 300.
int32_t Share(int64_t origin, int64_t extent, int64_t part) {
  return SaturateToInt32(origin + extent * part / kPicturePositionScale);
}

}  // namespace

void DrawZigzag(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const int64_t w = int64_t{right} - left;
  const int64_t h = int64_t{bottom} - top;
  // The lower bound of 1 keeps a band without width from dividing by zero.
  const int64_t strokes = std::min<int64_t>(h / std::max<int64_t>(w, 1), kMaxZigzagStrokes);
  int64_t y = top;
  // The inclusive bound adds the stroke that covers the remainder: width 8 and height 20 give
  // strokes = 2, so three are drawn, ending 24 below the top. Directions alternate, so each stroke
  // starts where the last one ended.
  for (int64_t i = 0; i <= strokes; ++i, y += w) {
    const int32_t from = i % 2 == 0 ? left : right;
    const int32_t to = i % 2 == 0 ? right : left;
    dc->MoveTo(from, SaturateToInt32(y));
    dc->LineTo(to, SaturateToInt32(y + w));
  }
}

int32_t CTextSegment::Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) {
  // The outlines come from the picture positions alone; no child is drawn and no font is selected
  // in this pass.
  if (pass == kPassMatchOutlines) {
    const CPageElement* sheet = FindAncestor(kElementSheet);
    if (sheet == nullptr) {
      return 1;
    }
    // All runs share the horizontal extent x1 to x2; only their vertical bounds differ.
    const auto [x1, x2] = TextToPair(GetAttribute(u"image_pos"));
    std::vector<int64_t> bounds;
    for (const CString& part : SplitText(GetAttribute(u"char_pos"), u',')) {
      bounds.push_back(TextToInt(part));
    }
    const int64_t n = static_cast<int64_t>(bounds.size());
    const RECT& page = sheet->GetRect(true);
    const int64_t w = int64_t{page.right} - page.left;
    const int64_t h = int64_t{page.bottom} - page.top;
    for (const MatchRun& run : CollectMatchRuns(*this)) {
      // Child i lies between bounds i and i + 1, so n bounds serve n - 1 children, and a run
      // reaching past them is skipped. n is signed, so an empty list gives -1 here and skips every
      // run.
      if (run.first >= n - 1 || run.last >= n - 1) {
        continue;
      }
      // With bounds 0, 2000, 5000, 9000 a run of children 1 to 2 reaches from 2000 to 9000.
      const RECT outline{Share(page.left, w, x1), Share(page.top, h, bounds[static_cast<size_t>(run.first)]),
                         Share(page.left, w, x2), Share(page.top, h, bounds[static_cast<size_t>(run.last) + 1])};
      DrawRectOutline(dc, ScaleRect(outline), CPen(PS_SOLID, 1, run.selected ? kColorRed : kColorBlue));
    }
    return 1;
  }

  const bool useA = DrawsArrangementA(flags);
  const RECT& r = GetRect(useA);
  // The font must fit the segment's width as well as the cell: width 30, cell 40 and maximum 24
  // give 24.
  int32_t size = std::min(r.right - r.left, m_cellSize);
  if (m_maxHeight > 0 && size >= m_maxHeight) {
    size = m_maxHeight;
  }
  const RECT shown = ScaleRect(r);
  const CFont previousFont = dc->SelectObject(DisplayFont(TruncatedScale(size, PageZoom(this))));
  if (!m_texts.pageMark.IsEmpty()) {
    // Only the position follows the zoom; the mark's own size is fixed in display units.
    DrawRectOutline(dc, RECT{shown.right, shown.top, shown.right + kPageMarkWidth, shown.top + kPageMarkHeight},
                    CPen(PS_SOLID, 2, kColorRed));
  }
  // The children draw while the segment's font is selected, so this call has to stay between the
  // two SelectObject calls.
  CElementContainer::Draw(dc, clip, pass, flags);
  dc->SelectObject(previousFont);

  // Mark lines are placed in the page layout only.
  if (!useA) {
    return 1;
  }
  const CPen pen(PS_SOLID, 2, CDisplaySettings::GetInstance()->GetColor(CDisplaySettings::kDefaultColor));
  const CPen previousPen = dc->SelectObject(pen);
  for (const CMarkLine& line : m_markLines) {
    const RECT band = ScaleRect(line.rect);
    if (line.kind == u"single") {
      // Added in 64 bits, because the sum of two coordinates can exceed 32.
      const int32_t x = static_cast<int32_t>((int64_t{band.left} + band.right) / 2);
      dc->MoveTo(x, band.top);
      dc->LineTo(x, band.bottom);
    } else {
      DrawZigzag(dc, band.left, band.top, band.right, band.bottom);
    }
  }
  dc->SelectObject(previousPen);
  return 1;
}

int32_t CEmphasisMark::Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) {
  // Returns 0 when the pass or arrangement is not the mark's, but 1 when it merely lies outside
  // the clip.
  if (pass != kPassMarks || !DrawsArrangementA(flags)) {
    return 0;
  }
  // The clip is compared with the unscaled rectangle; scaling comes only before drawing.
  if (!RectsIntersect(GetRect(true), clip)) {
    return 1;
  }
  // A highlight takes precedence over emphasis.
  const COLORREF color = GetHighlight() != 0 ? kColorBlue : (IsEmphasised() ? kColorRed : kColorBlack);
  const CPen previousPen = dc->SelectObject(CPen(PS_SOLID, 1, color));
  const CBrush previousBrush = dc->SelectObject(CBrush(color));
  const RECT shown = ScaleRect(GetRect(true));
  dc->Ellipse(shown.left, shown.top, shown.right, shown.bottom);
  dc->SelectObject(previousBrush);
  dc->SelectObject(previousPen);
  return 1;
}
