// The drawing of glyphs: the colour rules, the cell's content by its flags, the reading mark and
// the bound frames; and the two composition routines.
#include "page/glyph_draw.h"

#include <algorithm>

#include "common/code_points.h"
#include "common/punctuation.h"
#include "page/display_settings.h"
#include "page/draw_support.h"
#include "page/glyph_element.h"
#include "page/glyph_rasterizer.h"
#include "page/page_geometry.h"
#include "page/page_root.h"
#include "platform/gui/device_context.h"

namespace {

// Text of a note in the flowed arrangement (a COLORREF: brown).
constexpr COLORREF kNoteTextColor = 0x2A2AA5;
constexpr int32_t kRasterEnlargement = 5;
constexpr int32_t kFrameEnlargement = 2;
constexpr double kRasterZoomLimit = 0.75;
constexpr double kRasterStopRise = 0.7;

constexpr char16_t kPilcrow = u'\u00B6';
constexpr char16_t kLowerLeftArrow = u'\u2199';

int32_t Width(const RECT& r) { return r.right - r.left; }
int32_t Height(const RECT& r) { return r.bottom - r.top; }

// The colours of the cell, by the first rule that applies.
struct CellColors {
  COLORREF background;
  COLORREF text;
};

// Faces without scalable outlines: below this zoom punctuation is placed by fixed offsets.
bool IsRasterFace(const CString& face) { return face == u"System" || face == u"Fixedsys"; }

bool IsRasterStop(char16_t unit) {
  return unit == u'\u3001' || unit == u'\u3002' || unit == u'\uFF0C' || unit == u'\uFF0E' || unit == u'\uFF61';
}

bool IsVerticalBracketForm(char16_t unit) {
  return unit == u'\uFE35' || unit == u'\uFE36' || (unit >= u'\uFE39' && unit <= u'\uFE44');
}

// The later of the first occurrences of the two line marks; -1 when neither occurs.
int LineBreakIndex(const CString& text) { return std::max(text.Find(kPilcrow), text.Find(kLowerLeftArrow)); }

// True when the text holds an ideograph of planes 2 or 3, where the CJK extensions B to H lie: those
// are drawn in the second face.
bool HasWideCharacter(const CString& text) {
  const std::vector<int32_t> codePoints = TextToCodePoints(text);
  return std::any_of(codePoints.begin(), codePoints.end(), [](int32_t c) { return c > 0xFFFF && c < 0x40000; });
}

// Text drawn from the box's top-left corner, clipped to the box, in the display face at the
// height of the box's larger side.
void DrawInBox(CDC* dc, const RECT& box, const CString& text) {
  const CFont previous = dc->SelectObject(DisplayFont(std::max(Width(box), Height(box))));
  dc->ExtTextOut(box.left, box.top, ETO_CLIPPED, &box, text);
  dc->SelectObject(previous);
}

// The box of a decorator's component beside the cell, named by its position character; `alone`
// when it is the only component.
RECT ComponentBox(char16_t position, const RECT& c, bool alone) {
  const int32_t w = Width(c);
  const int32_t h = Height(c);
  const int32_t hc = (c.left + c.right) / 2;
  const int32_t vc = (c.top + c.bottom) / 2;
  // Outward and inward reach of a component beside the left or right edge.
  const int32_t out = alone ? w / 3 : w / 6;
  const int32_t in = w / 6;
  const int32_t tall = alone ? h / 2 : h / 3;
  switch (position) {
    case u'\u250F': return {c.left - out, c.top, c.left + in, c.top + tall};
    case u'\u2513': return {c.right - in, c.top, c.right + out, c.top + tall};
    case u'\u2517': return {c.left - out, c.bottom - tall, c.left + in, c.bottom};
    case u'\u251B': return {c.right - in, c.bottom - tall, c.right + out, c.bottom};
    case u'\u2523':
      return alone ? RECT{c.left - out, vc - h / 4, c.left + in, vc + h / 4}
                   : RECT{c.left - out, vc - h / 3, c.left + in, vc};
    case u'\u252B':
      return alone ? RECT{c.right - in, vc - h / 4, c.right + out, vc + h / 4}
                   : RECT{c.right - in, vc - h / 3, c.right + out, vc};
    case u'\u2533':
      return alone ? RECT{hc - w / 4, c.top, hc + w / 4, c.top + h / 6}
                   : RECT{hc - w / 6, c.top, hc + w / 6, c.top + h / 3};
    default:  // U+253B, bottom middle
      return alone ? RECT{hc - w / 4, c.bottom - h / 6, hc + w / 4, c.bottom}
                   : RECT{hc - w / 6, c.bottom - h / 3, hc + w / 6, c.bottom};
  }
}

bool IsIdeograph(char16_t unit) { return (unit >= 0x3400 && unit <= 0x9FFF) || (unit >= 0xF900 && unit <= 0xFAFF); }

// The advance of text in the selected font. The ideographs of a face share one advance, kept for
// the last font: a column repaints thousands of them, and each measurement is a lookup.
int32_t Advance(CDC* dc, const CString& text) {
  if (text.GetLength() != 1 || !IsIdeograph(text[0])) return dc->GetTextExtent(text).cx;
  struct Kept {
    CString face;
    int height = 0;
    int width = 0;
    int weight = 0;
    int32_t advance = -1;
  };
  thread_local Kept kept;
  const CFont& font = dc->GetCurrentFont();
  if (kept.advance < 0 || kept.height != font.GetHeight() || kept.width != font.GetWidth() ||
      kept.weight != font.GetWeight() || kept.face != font.GetFaceName()) {
    kept = {font.GetFaceName(), font.GetHeight(), font.GetWidth(), font.GetWeight(), dc->GetTextExtent(text).cx};
  }
  return kept.advance;
}

}  // namespace

void DrawRotatedText(CDC* dc, int32_t x, int32_t y, const RECT& cell, const CString& text, const CString& direction,
                     bool centreAcross) {
  const int32_t w = Width(cell);
  const int32_t h = Height(cell);
  int32_t n = CountCodePoints(text.view());
  const int lineBreak = LineBreakIndex(text);
  const bool twoLines = lineBreak > 0;
  if (twoLines) {
    --n;
  }
  int32_t escapement = 0;
  if (direction == u"←") {
    escapement = 900;
    y += h;
  } else if (direction == u"↓") {
    escapement = 1800;
    y += n > 1 ? 3 * h / 4 : h;
    x += w;
  } else if (direction == u"→") {
    escapement = 2700;
    x += w;
  } else if (n > 1) {
    // Several characters share the cell: two lines side by side, or one line of small ones.
    if (twoLines) {
      x += w / 4;
    } else {
      y += h / 4;
    }
  }
  const bool wide = HasWideCharacter(text);
  // In the font it is drawn in: a face's advance may be narrower than its cell height.
  const auto across = [&] { return centreAcross && escapement == 0 && n == 1 ? x + (w - Advance(dc, text)) / 2 : x; };
  if (escapement == 0 && n == 1 && !wide) {
    dc->ExtTextOut(across(), y, ETO_CLIPPED, &cell, text);
    return;
  }
  const CDisplaySettings* settings = CDisplaySettings::GetInstance();
  const CString face = wide ? settings->GetCjkbFont() : settings->GetFontName();
  const CFont previous = dc->SelectObject(FaceFont(face, std::max(w, h) / std::max(n, 1), escapement));
  if (n > 1 && twoLines) {
    dc->ExtTextOut(x, y, ETO_CLIPPED, &cell, text.Left(lineBreak));
    dc->ExtTextOut(x, y + h / 2, ETO_CLIPPED, &cell, text.Mid(lineBreak + 1));
  } else {
    dc->ExtTextOut(across(), y, ETO_CLIPPED, &cell, text);
  }
  dc->SelectObject(previous);
}

void ComposeGlyph(CDC* dc, int32_t /*x*/, int32_t /*y*/, const RECT& cell, const CString& text, const CString& value) {
  const int32_t w = Width(cell);
  const int32_t h = Height(cell);
  const int32_t sides = GetBoxSides(value);
  RECT main = cell;
  if (sides & kSideTop) main.top += h / 6;
  if (sides & kSideBottom) main.bottom -= h / 6;
  if (sides & kSideLeft) main.left += w / 6;
  if (sides & kSideRight) main.right -= w / 6;
  DrawInBox(dc, main, text);
  const std::vector<CString> pieces = SplitAtBoxChars(value);
  RECT box = main;
  for (const CString& piece : pieces) {
    if (piece.IsEmpty()) {
      continue;
    }
    if (GetBoxSides(piece.Left(1)) != 0) {
      box = ComponentBox(piece[0], cell, pieces.size() == 1);
    }
    DrawInBox(dc, box, piece.Mid(1));
  }
}

int32_t CGlyphElement::Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) {
  if (pass != kPassCharacters) {
    return 0;
  }
  const bool useA = DrawsArrangementA(flags);
  RECT r = GetRect(useA);
  if (!useA && GetParent() != nullptr) {
    // In the flowed arrangement the cell reaches up to the top of its segment.
    r.top = std::min(r.bottom, GetParent()->GetRect(false).top);
  }
  if (!RectsIntersect(r, clip)) {
    return 1;
  }
  CDisplaySettings* settings = CDisplaySettings::GetInstance();
  const COLORREF savedBackground = dc->GetBkColor();
  const COLORREF savedText = dc->GetTextColor();

  CString t = m_text;
  if (!useA) {
    t = MapCharsThroughTable(settings->GetPunctuationTable(CDisplaySettings::kVerticalToHorizontal), t);
  }
  bool mapped = false;
  const uint16_t* table2 = settings->GetPunctuationTable(CDisplaySettings::kSingleUnitTable);
  if (t.GetLength() == 1 && table2 != nullptr) {
    const uint16_t* table3 = settings->GetPunctuationTable(CDisplaySettings::kSingleUnitFirstTable);
    const int32_t unit = t[0];
    const int32_t c2 = MapChar(table2, unit);
    const int32_t c3 = MapChar(table3, unit);
    const int32_t replaced = c3 != unit ? c3 : c2;
    t = CString(std::u16string(1, static_cast<char16_t>(replaced)));
    mapped = table3 != nullptr && table3[replaced] != 0;
  }

  const bool matched = (m_flags & kCharMatch) != 0;
  const bool emended = !m_emendation.IsEmpty() && m_emendation != t;
  const CPageElement* segment = GetParent();
  const bool flowedNote = !useA && segment != nullptr && segment->GetAttribute(u"type") != u"B";
  auto color = [settings](int kind) { return settings->GetColor(kind); };
  CellColors colors{color(CDisplaySettings::kBackground), color(CDisplaySettings::kDefaultColor)};
  if (IsPrintingPass(flags)) {
    colors = matched ? CellColors{kColorBlack, kColorWhite} : CellColors{kColorWhite, kColorBlack};
  } else if (GetHighlight() != 0) {
    colors = {color(CDisplaySettings::kSelectBk), color(CDisplaySettings::kSelect)};
  } else if (matched) {
    colors = {color(CDisplaySettings::kMatchBk), color(CDisplaySettings::kMatch)};
  } else if (emended) {
    colors = {kColorRed, color(CDisplaySettings::kDefaultColor)};
  } else if (flowedNote) {
    colors = {color(CDisplaySettings::kBackground), kNoteTextColor};
  } else if (mapped) {
    colors = {color(CDisplaySettings::kBackground), kColorRed};
  }
  dc->SetBkColor(colors.background);
  dc->SetTextColor(colors.text);
  if (emended) {
    t = m_emendation;
  }

  RECT s = ScaleRect(r);
  const CPageElement* block = FindAncestor(kElementBlock);
  CString direction = block != nullptr ? block->GetAttribute(u"direction") : CString();
  const char16_t first = t.IsEmpty() ? u'\0' : t[0];
  // A column of vertical text on the page: punctuation is placed by its ink, characters centred.
  const bool column = useA && block != nullptr && block->GetAttribute(u"type") == u"vtext";
  POINT p{s.left, s.top};
  if (IsPictureCell()) {
    CPageRoot* root = GetPageRoot();
    if (CPageImage* picture = root != nullptr ? root->FindImage(m_pictureName) : nullptr) {
      picture->DrawScaled(dc, root->GetZoom(), r.left, r.top, r.right, r.bottom);
    }
  } else if (m_flags & kCharDecorator) {
    ComposeGlyph(dc, s.left, s.top, s, t, m_value);
  } else if (m_flags & kCharComposite) {
    DrawRotatedText(dc, s.left, s.top, s, t, direction);
  } else if (!IsVerticalPunct(first) && !IsBracketOrStop(first) && !(column && IsVerticalStop(first))) {
    if (m_flags & kCharRotate270) {
      direction = u"←";
    } else if (m_flags & kCharRotate180) {
      direction = u"↓";
    } else if (m_flags & kCharRotate90) {
      direction = u"→";
    }
    DrawRotatedText(dc, s.left, s.top, s, t, direction, column);
  } else if (IsRasterFace(settings->GetFontName()) && PageZoom(this) < kRasterZoomLimit) {
    const int32_t h = Height(r);
    if (IsRasterStop(first)) {
      p = ScalePoint(SaturateToInt32(int64_t{r.left} + h), SaturateToInt32(r.top - int64_t(kRasterStopRise * h)));
    } else if (IsVerticalBracketForm(first)) {
      p = ScalePoint(r.left, r.top - h / 2);
    }
    s = InflatedRect(s, kRasterEnlargement);
    dc->ExtTextOut(p.x, p.y, ETO_CLIPPED, &s, t);
  } else if (column) {
    // Placed for the segment's font, in which it is drawn.
    p = settings->GetGlyphInkBox(first, s, true, CString(), dc->GetCurrentFont().GetHeight());
    dc->ExtTextOut(p.x, p.y, ETO_CLIPPED, &s, t);
  } else {
    dc->TextOut(s.left, s.top, t);
  }

  if (!m_mark.IsEmpty()) {
    dc->TextOut(SaturateToInt32(int64_t{p.x} + Width(s)), p.y, m_mark);
  }
  s = InflatedRect(s, kFrameEnlargement);
  const CPen framePen(PS_SOLID, 2, colors.text);
  if (m_flags & kCharBoundCircle) {
    const CPen previous = dc->SelectObject(framePen);
    dc->Arc(s.left, s.top, s.right, s.bottom, s.left, s.top, s.right, s.bottom);
    dc->Arc(s.left, s.top, s.right, s.bottom, s.right, s.bottom, s.left, s.top);
    dc->SelectObject(previous);
  } else if (m_flags & kCharBoundSquare) {
    DrawRectOutline(dc, s, framePen);
  }
  dc->SetBkColor(savedBackground);
  dc->SetTextColor(savedText);
  return 1;
}
