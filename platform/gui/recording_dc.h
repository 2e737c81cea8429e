// CRecordingDC: a device context that draws nothing and records every drawing call with its
// arguments and the state it was made in, for tests whose point is geometry, not pixels. Text
// is measured with fixed metrics so that layouts come out the same on every machine: every
// code point is one cell wide and the cell is the font's |height| square (kDefaultFontCellHeight
// when 0). Calls the base refuses (empty rectangles, empty text) leave no record.
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/device_context.h"

struct CDrawRecord {
  enum Kind { kLine, kRectangle, kEllipse, kArc, kFill, kText, kBlit };
  Kind kind = kLine;
  RECT rect;   // shapes, fills and the blit's destination; the text's option rectangle
  POINT from;  // lines; the arc's start; the text's position
  POINT to;    // lines; the arc's end
  CPen pen;
  CBrush brush;
  CFont font;
  COLORREF textColor = 0;
  COLORREF bkColor = 0;
  int bkMode = OPAQUE;
  COLORREF fillColor = 0;  // kFill
  UINT options = 0;        // kText
  bool hasRect = false;    // kText: a rectangle was given
  CString text;
  std::string blit;  // kBlit: the call's name
  RECT source;       // kBlit, in the source image's pixels
  DWORD rop = 0;
  int64_t transparent = -1;
  SIZE imageSize;
  POINT windowOrg;  // the logical origin at the time of the call
};

// One line per record, for comparing with an expected table, e.g.
// "line 0,0-10,10 pen 0/1/0000FF", "text 5,6 \"ab\" font 20/0 fg 000000 bk FFFFFF opaque",
// "blit StretchBlt 0,0,10,10 from 0,0,5,5 of 5x5".
std::string DescribeDrawRecord(const CDrawRecord& record);

class CRecordingDC : public CDC {
 public:
  // clipBox is what GetClipBox answers (logical units, the mapping ignored).
  explicit CRecordingDC(const RECT& clipBox = RECT{0, 0, 100000, 100000});

  const std::vector<CDrawRecord>& GetRecords() const { return m_records; }
  // DescribeDrawRecord of every record, in order.
  std::vector<std::string> Describe() const;
  void Clear() { m_records.clear(); }

  int GetClipBox(RECT* rect) const override;
  int GetDeviceCaps(int index) const override;

 protected:
  void PaintLine(POINT from, POINT to) override;
  void PaintRectangle(const RECT& rect) override;
  void PaintEllipse(const RECT& rect) override;
  void PaintArc(const RECT& rect, POINT start, POINT end) override;
  void PaintFill(const RECT& rect, COLORREF color) override;
  void PaintText(POINT at, UINT options, const RECT* rect, const CString& text) override;
  SIZE MeasureText(const CString& text) const override;
  void MeasureFont(TEXTMETRIC* metrics) const override;
  void PaintImage(const BlitCall& call) override;

 private:
  CDrawRecord& Add(CDrawRecord::Kind kind);
  RECT m_clipBox;
  std::vector<CDrawRecord> m_records;
};
