/*
 * Turns drawing calls into records instead of pixels. Each Paint override gets a record from Add,
 * which has already copied the current pen, brush, font, colours and origin, and then fills in its
 * own arguments. Describe later turns the records into lines of text in call order. The measuring
 * overrides share FixedCell, so text extents depend only on the selected font's height and the
 * number of code points.
 */
#include "platform/gui/recording_dc.h"

#include <cstdio>

namespace {

// Six digits of the value as stored, without its top byte: 0x0000FF gives "0000FF". The buffer has
// room for them and the terminating null.
std::string Hex(COLORREF color) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(color & 0xFFFFFF));
  return text;
}

std::string Rect(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

std::string Point(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

std::string Pen(const CPen& pen) {
  return "pen " + std::to_string(pen.GetStyle()) + "/" + std::to_string(pen.GetWidth()) + "/" + Hex(pen.GetColor());
}

std::string Brush(const CBrush& brush) { return brush.IsHollow() ? "brush hollow" : "brush " + Hex(brush.GetColor()); }

// A high surrogate directly followed by a low one counts once, and a surrogate without its partner
// counts as one by itself. Thus the four units of "一\U00020000二" give 3.
int CountCodePoints(const CString& text) {
  int count = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    const char16_t unit = text[i];
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.GetLength() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] <= 0xDFFF;
    if (pair) ++i;
    ++count;
  }
  return count;
}

// GDI font heights may be negative, so the sign is dropped: -20 and 20 both give a cell of 20.
int FixedCell(const CFont& font) {
  const int height = font.GetHeight() < 0 ? -font.GetHeight() : font.GetHeight();
  return height == 0 ? kDefaultFontCellHeight : height;
}

}  // namespace

// The record's rop and windowOrg do not appear in the line, so a test that depends on them has to
// read GetRecords.
std::string DescribeDrawRecord(const CDrawRecord& r) {
  switch (r.kind) {
    case CDrawRecord::kLine: return "line " + Point(r.from) + "-" + Point(r.to) + " " + Pen(r.pen);
    case CDrawRecord::kRectangle: return "rectangle " + Rect(r.rect) + " " + Pen(r.pen) + " " + Brush(r.brush);
    case CDrawRecord::kEllipse: return "ellipse " + Rect(r.rect) + " " + Pen(r.pen) + " " + Brush(r.brush);
    case CDrawRecord::kArc:
      return "arc " + Rect(r.rect) + " from " + Point(r.from) + " to " + Point(r.to) + " " + Pen(r.pen);
    case CDrawRecord::kFill: return "fill " + Rect(r.rect) + " " + Hex(r.fillColor);
    case CDrawRecord::kText: {
      std::string text = "text " + Point(r.from) + " \"" + r.text.ToUtf8() + "\" font " +
                         std::to_string(r.font.GetHeight()) + "/" + std::to_string(r.font.GetEscapement()) + " fg " +
                         Hex(r.textColor) + " bk " + Hex(r.bkColor) + (r.bkMode == OPAQUE ? " opaque" : " transparent");
      // Without a rectangle the clip and fill options are left out of the line too, even if their
      // bits are set.
      if (r.hasRect) {
        text += std::string((r.options & ETO_CLIPPED) != 0 ? " clipped" : "") +
                ((r.options & ETO_OPAQUE) != 0 ? " filled" : "") + " " + Rect(r.rect);
      }
      return text;
    }
    case CDrawRecord::kBlit: {
      std::string text = "blit " + r.blit + " " + Rect(r.rect) + " from " + Rect(r.source) + " of " +
                         std::to_string(r.imageSize.cx) + "x" + std::to_string(r.imageSize.cy);
      // Negative means no transparent colour. The field is wider than COLORREF, so black, which is
      // 0, can still be told from none.
      if (r.transparent >= 0) text += " transparent " + Hex(static_cast<COLORREF>(r.transparent));
      return text;
    }
  }
  return "";
}

CRecordingDC::CRecordingDC(const RECT& clipBox) : m_clipBox(clipBox) {}

std::vector<std::string> CRecordingDC::Describe() const {
  std::vector<std::string> lines;
  for (const CDrawRecord& record : m_records) lines.push_back(DescribeDrawRecord(record));
  return lines;
}

int CRecordingDC::GetClipBox(RECT* rect) const {
  *rect = m_clipBox;
  return IsRectEmpty(m_clipBox) ? NULLREGION : SIMPLEREGION;
}

int CRecordingDC::GetDeviceCaps(int index) const {
  switch (index) {
    case HORZRES: return m_clipBox.right - m_clipBox.left;
    case VERTRES: return m_clipBox.bottom - m_clipBox.top;
    case BITSPIXEL: return 32;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

// The reference points into m_records and holds only until the next Add or Clear, since growth may
// move the records. Callers therefore fill it in at once.
CDrawRecord& CRecordingDC::Add(CDrawRecord::Kind kind) {
  CDrawRecord& record = m_records.emplace_back();
  record.kind = kind;
  record.pen = GetCurrentPen();
  record.brush = GetCurrentBrush();
  record.font = GetCurrentFont();
  record.textColor = GetTextColor();
  record.bkColor = GetBkColor();
  record.bkMode = GetBkMode();
  record.windowOrg = GetWindowOrg();
  return record;
}

void CRecordingDC::PaintLine(POINT from, POINT to) {
  CDrawRecord& record = Add(CDrawRecord::kLine);
  record.from = from;
  record.to = to;
}

void CRecordingDC::PaintRectangle(const RECT& rect) { Add(CDrawRecord::kRectangle).rect = rect; }

void CRecordingDC::PaintEllipse(const RECT& rect) { Add(CDrawRecord::kEllipse).rect = rect; }

void CRecordingDC::PaintArc(const RECT& rect, POINT start, POINT end) {
  CDrawRecord& record = Add(CDrawRecord::kArc);
  record.rect = rect;
  record.from = start;
  record.to = end;
}

void CRecordingDC::PaintFill(const RECT& rect, COLORREF color) {
  CDrawRecord& record = Add(CDrawRecord::kFill);
  record.rect = rect;
  record.fillColor = color;
}

void CRecordingDC::PaintText(POINT at, UINT options, const RECT* rect, const CString& text) {
  CDrawRecord& record = Add(CDrawRecord::kText);
  record.from = at;
  record.options = options;
  record.hasRect = rect != nullptr;
  // The rectangle is copied because the pointer may not outlive the call; without one, hasRect
  // stays false.
  if (rect != nullptr) record.rect = *rect;
  record.text = text;
}

SIZE CRecordingDC::MeasureText(const CString& text) const {
  const int cell = FixedCell(GetCurrentFont());
  // At font height 30, three code points measure 90 by 30.
  return SIZE{CountCodePoints(text) * cell, cell};
}

void CRecordingDC::MeasureFont(TEXTMETRIC* metrics) const {
  // The third value is what the second leaves of the cell, so the two add up to it despite integer
  // division: a cell of 33 gives 26 and 7.
  const int cell = FixedCell(GetCurrentFont());
  *metrics = TEXTMETRIC{cell, cell * 4 / 5, cell - cell * 4 / 5, 0, 0, cell, cell};
}

void CRecordingDC::PaintImage(const BlitCall& call) {
  CDrawRecord& record = Add(CDrawRecord::kBlit);
  record.blit = call.kind;
  record.rect = call.dest;
  record.source = call.source;
  record.rop = call.rop;
  record.transparent = call.transparent;
  // The size of the whole image, while record.source may cover only a part of it.
  record.imageSize = SIZE{call.image->width(), call.image->height()};
}
