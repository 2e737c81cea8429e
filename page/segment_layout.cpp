#include "page/segment_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/number_text.h"
#include "common/punctuation.h"
#include "common/xml_access.h"
#include "page/display_settings.h"
#include "page/emphasis_mark.h"
#include "page/glyph_element.h"
#include "page/page_geometry.h"
#include "platform/gui/device_context.h"

namespace {

// A cell that stays empty: no glyph, and the source position does not move.
constexpr char16_t kEmptyCell = u'\u4DBB';

// Height of the font the whole text of a horizontal segment is measured in.
constexpr int kMeasureFontHeight = 100;
// Characters are measured in fonts up to this height; widths in larger ones are scaled from it,
// so a box of any size in the page XML never asks the font engine for an outsized face.
constexpr int32_t kMaxMeasuredFontHeight = 1000;

// Truncated toward zero; page XML can give any coordinate, so the result saturates.
int32_t Truncate(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  return static_cast<int32_t>(
      std::clamp<double>(std::trunc(value), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t SaturatingAdd(int32_t a, int64_t b) { return SaturateToInt32(a + b); }

// Only a high surrogate followed by a low one makes a pair; any other unit stands alone.
bool IsPairAt(const CString& text, int i) {
  return i + 1 < text.GetLength() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
         text[i + 1] <= 0xDFFF;
}

int32_t CountCells(const CString& text) {
  int32_t cells = 0;
  for (int i = 0; i < text.GetLength(); i += IsPairAt(text, i) ? 2 : 1) {
    ++cells;
  }
  return cells;
}

CString TextWithoutLineEnds(const CXmlNode& node) {
  CString text = node.GetText();
  text.Replace(u"\r\n", u"");
  return text;
}

bool IsTextNode(const CXmlNode& node) {
  return node.GetType() == XmlNodeType::kText || node.GetType() == XmlNodeType::kCData;
}

bool IsGroupingCode(int32_t code) {
  return code == kCharRotate90 || code == kCharRotate180 || code == kCharRotate270 || code == kCharReflect90 ||
         code == kCharReflect180 || code == kCharDecorator;
}

bool IsOneCellCode(int32_t code) {
  return code == kCharBoundCircle || code == kCharBoundSquare || code == kCharBoundSix || code == kCharComposite;
}

void AddMeasure(CSegmentMeasure& to, const CSegmentMeasure& from) {
  to.cells = SaturatingAdd(to.cells, from.cells);
  to.halves = SaturatingAdd(to.halves, from.halves);
  to.extra = SaturatingAdd(to.extra, from.extra);
}

CFont DisplayFont(const CDisplaySettings& settings, int height) {
  CFont font;
  font.CreateFont(height, 0, 0, 0, FW_THIN, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, settings.GetFontName());
  return font;
}

// The layout cursor: copied when a grouping character or "match" changes it, restored after.
struct LayoutCursor {
  double cell = 0;      // the cell length along the line
  double advance = 0;   // the step from one cell to the next
  double position = 0;  // along the line
  int32_t sourcePosition = 0;
  int32_t crossStart = 0;  // the cell's extent across the line
  int32_t crossEnd = 0;
  int32_t flags = 0;
  CString value;
};

// Lays out the content of one segment; vertical and horizontal text share the content rules and
// differ in their axes and in how text is measured.
class SegmentLayout {
 public:
  SegmentLayout(CTextSegment* segment, bool horizontal, const CSegmentLayoutEnv& env)
      : m_segment(segment), m_env(env), m_horizontal(horizontal) {}

  void LayoutChildren(const CXmlNode& parent, LayoutCursor& c) {
    for (CXmlNode child = parent.GetFirstChild(); child; child = child.GetNextSibling()) {
      LayoutNode(child, c);
    }
  }

 private:
  // The box from `from` to `to` along the line and from crossFrom to crossTo across it.
  RECT Box(double from, double to, int32_t crossFrom, int32_t crossTo) const {
    if (m_horizontal) {
      return RECT{Truncate(from), crossFrom, Truncate(to), crossTo};
    }
    return RECT{crossFrom, Truncate(from), crossTo, Truncate(to)};
  }
  RECT Cell(const LayoutCursor& c, double from, double to) const { return Box(from, to, c.crossStart, c.crossEnd); }

  void AddGlyph(LayoutCursor& c, const CString& text, int32_t flags, const RECT& box,
                const CString& pictureName = CString()) {
    m_segment->AddChild(std::make_unique<CGlyphElement>(text, flags, box, c.sourcePosition, c.value, pictureName));
    c.sourcePosition = SaturatingAdd(c.sourcePosition, 1);
  }

  void LayoutNode(const CXmlNode& node, LayoutCursor& c) {
    if (IsTextNode(node)) {
      if (m_horizontal) {
        LayoutHorizontalText(TextWithoutLineEnds(node), c);
      } else {
        LayoutVerticalText(TextWithoutLineEnds(node), c);
      }
      return;
    }
    if (node.GetType() != XmlNodeType::kElement) {
      return;
    }
    const CString name = node.GetName();
    if (name == u"char") {
      LayoutChar(node, c);
    } else if (name == u"match") {
      LayoutMatch(node, c);
    } else if (name == u"__offset") {
      m_segment->SetStartPosition(GetXmlAttrInt(node, u"value"));
    } else if (name == u"orvi.pos") {
      c.sourcePosition = GetXmlAttrInt(node, u"n");
    } else if (name == u"note") {
      // Beside the column's right edge, or on the line's bottom edge, just after the position.
      const RECT box =
          Box(c.position + 10, c.position + 28, SaturatingAdd(c.crossEnd, -8), SaturatingAdd(c.crossEnd, 10));
      m_segment->AddChild(CreateEmphasisMark(node, box));
    } else if (name == u"mark" && !m_horizontal) {
      LayoutMark(node, c);
    }
  }

  void LayoutVerticalText(const CString& source, LayoutCursor& c) {
    const CString text =
        MapCharsThroughTable(m_env.settings->GetPunctuationTable(CDisplaySettings::kHorizontalToVertical), source);
    for (int i = 0; i < text.GetLength(); ++i) {
      // A punctuation mark takes half a cell along the column and the column's whole width, so
      // that its ink can sit to the right and no neighbour's cell covers it.
      const char16_t unit = text[i];
      const double share = IsVerticalPunct(unit) ? 0.5 : 1.0;
      const RECT box = Cell(c, c.position, c.position + c.cell * share);
      c.position += c.advance * share;
      if (IsPairAt(text, i)) {
        AddGlyph(c, text.Mid(i, 2), c.flags, box);
        ++i;
      } else if (unit != kEmptyCell) {
        AddGlyph(c, CString(unit), c.flags, box);
      }
    }
  }

  void LayoutHorizontalText(const CString& source, LayoutCursor& c) {
    const CString text =
        MapCharsThroughTable(m_env.settings->GetPunctuationTable(CDisplaySettings::kVerticalToHorizontal), source);
    CDC* dc = m_env.measure;
    const int32_t height = Truncate(c.advance);
    const int32_t measured = std::min(height, kMaxMeasuredFontHeight);
    const double scale = height > measured ? static_cast<double>(height) / measured : 1.0;
    const CFont previous = dc->SelectObject(DisplayFont(*m_env.settings, measured));
    double along = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
      const CString units = text.Mid(i, IsPairAt(text, i) ? 2 : 1);
      i += units.GetLength() - 1;
      const double width = dc->GetTextExtent(units).cx * scale;
      const RECT box = Cell(c, c.position + along, c.position + along + width);
      along += width;
      if (units[0] != kEmptyCell) {
        AddGlyph(c, units, c.flags, box);
      }
    }
    dc->SelectObject(previous);
    c.position += along;
  }

  void LayoutChar(const CXmlNode& node, LayoutCursor& c) {
    const int32_t code = ParseCharType(node.GetAttribute(u"type"));
    if (code == kCharImage) {
      const int32_t height = GetXmlAttrInt(node, u"height");
      const int32_t number = GetXmlAttrInt(node, u"number");
      const int32_t k = number > 0 ? number : 1;
      const double length = height >= 1 ? height : k * c.cell;
      const double step = height >= 1 ? height : k * c.advance;
      const RECT box = Cell(c, c.position, c.position + length);
      c.position += step;
      AddGlyph(c, CString(), kCharImage, box, node.GetAttribute(u"id"));
    } else if (IsGroupingCode(code)) {
      LayoutCursor inner = c;
      if (code == kCharDecorator) {
        inner.value = node.GetAttribute(u"param");
      }
      inner.flags = SaturatingAdd(inner.flags, code);
      LayoutChildren(node, inner);
      RestoreAfterGroup(c, inner);
    } else if (IsOneCellCode(code)) {
      const RECT box = Cell(c, c.position, c.position + c.cell);
      c.position += c.advance;
      const CString text = MapCharsThroughTable(
          m_env.settings->GetPunctuationTable(CDisplaySettings::kVerticalToHorizontal), node.GetText());
      AddGlyph(c, text, SaturatingAdd(c.flags, code), box);
    }
  }

  void LayoutMatch(const CXmlNode& node, LayoutCursor& c) {
    LayoutCursor inner = c;
    inner.flags |= kCharMatch;
    const int32_t before = m_segment->GetChildCount();
    LayoutChildren(node, inner);
    RestoreAfterGroup(c, inner);
    m_segment->AddMatchEntry(m_segment->GetChild(before), m_segment->GetChildCount() - before);
  }

  // A group changes only the flags and the value: the rest of the cursor moves on.
  static void RestoreAfterGroup(LayoutCursor& c, const LayoutCursor& inner) {
    c.position = inner.position;
    c.sourcePosition = inner.sourcePosition;
  }

  // A band 8 units wide left of the column, from 5 below the start to 5 above the end.
  void LayoutMark(const CXmlNode& node, const LayoutCursor& c) {
    const CString state = node.GetAttribute(u"state");
    if (state == u"start") {
      const int32_t top = Truncate(c.position + 5);
      m_segment->OpenMark(node.GetAttribute(u"val"), node.GetAttribute(u"type"),
                          RECT{SaturatingAdd(c.crossStart, -8), top, c.crossStart, top});
    } else if (state == u"end") {
      m_segment->CloseMark(Truncate(c.position - 5));
    }
  }

  CTextSegment* m_segment;
  const CSegmentLayoutEnv& m_env;
  bool m_horizontal;
};

void MeasureChildren(const CXmlNode& parent, const uint16_t* toVertical, CSegmentMeasure& m) {
  for (CXmlNode child = parent.GetFirstChild(); child; child = child.GetNextSibling()) {
    if (IsTextNode(child)) {
      const CString text = TextWithoutLineEnds(child);
      m.cells = SaturatingAdd(m.cells, CountCells(text));
      m.halves = SaturatingAdd(m.halves, CountVerticalPunctuation(MapCharsThroughTable(toVertical, text)));
      continue;
    }
    if (child.GetType() != XmlNodeType::kElement) {
      continue;
    }
    const CString name = child.GetName();
    if (name == u"match") {
      AddMeasure(m, MeasureSegmentContent(child, toVertical));
      continue;
    }
    if (name != u"char") {
      continue;
    }
    const int32_t code = ParseCharType(child.GetAttribute(u"type"));
    if (code == kCharImage) {
      const int32_t height = GetXmlAttrInt(child, u"height");
      const int32_t number = GetXmlAttrInt(child, u"number");
      if (height >= 1) {
        m.extra = SaturatingAdd(m.extra, height);
      } else {
        m.cells = SaturatingAdd(m.cells, number > 0 ? number : 1);
      }
    } else if (IsGroupingCode(code)) {
      AddMeasure(m, MeasureSegmentContent(child, toVertical));
    } else if (IsOneCellCode(code)) {
      m.cells = SaturatingAdd(m.cells, 1);
    }
  }
}

// The step along the line and the cell length of horizontal text: the font height at which the
// whole text is as wide as the box, the cell no higher than the box.
void HorizontalCell(const CXmlNode& node, const CSegmentLayoutEnv& env, double w, double h, double* cell,
                    double* advance) {
  CDC* dc = env.measure;
  const CFont previous = dc->SelectObject(DisplayFont(*env.settings, kMeasureFontHeight));
  const int32_t cx = dc->GetTextExtent(node.GetText()).cx;
  dc->SelectObject(previous);
  if (cx <= 0) {
    // Only picture cells: nothing to fit, so the cells are square.
    *cell = *advance = h;
    return;
  }
  const double fit = w * kMeasureFontHeight / cx;
  *cell = std::min(h, fit);
  *advance = fit;
}

}  // namespace

int32_t CountVerticalPunctuation(const CString& text) {
  return static_cast<int32_t>(std::count_if(text.view().begin(), text.view().end(), IsVerticalPunct));
}

CSegmentMeasure MeasureSegmentContent(const CXmlNode& node, const uint16_t* toVertical) {
  CSegmentMeasure m;
  MeasureChildren(node, toVertical, m);
  return m;
}

double ComputeCellSize(const CSegmentMeasure& m, double length, double width, bool compact) {
  const double halfCells = m.cells * 2.0 - m.halves;
  if (m.cells == 0 || halfCells <= 0) {
    return length;
  }
  const double size = (length - m.extra) * 2 / halfCells;
  return compact ? std::min(size, width) : size;
}

std::unique_ptr<CTextSegment> CreateTextSegment(bool horizontal, const CXmlNode& node, int32_t* runningPosition,
                                                const CHitList& hits) {
  CDC measure;
  if (horizontal) {
    measure.CreateCompatibleDC(nullptr);
  }
  return CreateTextSegment(horizontal, node, runningPosition, hits,
                           CSegmentLayoutEnv{CDisplaySettings::GetInstance(), &measure});
}

std::unique_ptr<CTextSegment> CreateTextSegment(bool horizontal, const CXmlNode& node, int32_t* runningPosition,
                                                const CHitList& hits, const CSegmentLayoutEnv& env) {
  const RECT r = GetXmlAttrRect(node, u"pos");
  CSegmentTexts texts{node.GetAttribute(u"type"), node.GetAttribute(u"image_pos"), node.GetAttribute(u"char_pos"),
                      node.GetAttribute(u"page")};
  auto segment = std::make_unique<CTextSegment>(r, GetXmlAttrInt(node, u"max_height"), std::move(texts));
  const CSegmentMeasure m =
      MeasureSegmentContent(node, env.settings->GetPunctuationTable(CDisplaySettings::kHorizontalToVertical));
  if (m.cells == 0 && m.extra == 0) {
    return segment;
  }
  const RECT& box = segment->GetRect(true);
  const double w = static_cast<double>(box.right) - box.left;
  const double h = static_cast<double>(box.bottom) - box.top;
  const CString align = node.GetAttribute(u"align");
  LayoutCursor c;
  c.sourcePosition = *runningPosition;
  if (horizontal) {
    HorizontalCell(node, env, w, h, &c.cell, &c.advance);
  } else {
    const bool compact = node.GetAttribute(u"mode").CompareNoCase(u"compact") == 0;
    c.advance = ComputeCellSize(m, h, w, compact);
    c.cell = std::min(w, c.advance);
  }
  // The length of the content along the line, for alignment to the end of the box.
  const double length = m.cells * c.cell + m.extra - m.halves * c.cell * 0.5;
  const int32_t k = Truncate(((horizontal ? h : w) - c.cell) * 0.5);
  if (horizontal) {
    c.position = align == u"right" ? box.right - length : box.left;
    c.crossStart = SaturatingAdd(box.top, k);
    c.crossEnd = SaturatingAdd(box.bottom, -int64_t{k});
  } else {
    c.position = align == u"bottom" ? box.bottom - length : box.top;
    c.crossStart = SaturatingAdd(box.left, k);
    c.crossEnd = SaturatingAdd(box.right, -int64_t{k});
  }
  segment->SetCellSize(Truncate(c.cell));
  SegmentLayout(segment.get(), horizontal, env).LayoutChildren(node, c);
  *runningPosition = c.sourcePosition;
  segment->ApplyHits(hits);
  return segment;
}
