// The character layout of a "segment" element: it counts the character cells of the content,
// chooses a cell size that fills the segment's box, and walks the content making one glyph per
// cell, emphasis marks for notes and mark lines for marked runs, in vertical text (columns read
// top to bottom) or horizontal text (lines read left to right). Then the page's full-text hits
// become the segment's match runs. User-interface thread only (horizontal text is measured with
// fonts).
#pragma once

#include <cstdint>
#include <memory>

#include "page/segment_element.h"
#include "platform/xml_document.h"
#include "storage/fulltext/hit_list.h"

class CDC;
class CDisplaySettings;

// The cells of a content: full cells, cells that take half a cell (vertical punctuation) and
// page units of cells of a fixed length (pictures with a "height").
struct CSegmentMeasure {
  int32_t cells = 0;
  int32_t halves = 0;
  int32_t extra = 0;
};

// What the layout reads besides the page XML: the punctuation tables and the text face, and the
// context that measures horizontal text.
struct CSegmentLayoutEnv {
  const CDisplaySettings* settings;
  CDC* measure;
};

// The segment of a "segment" node with its glyphs and match entries. *runningPosition is the
// source position given to the first character; the position after the last is written back
// (runningPosition is not null). hits are
// the page's full-text hits. Reads the process-wide display settings and measures in a memory
// context.
std::unique_ptr<CTextSegment> CreateTextSegment(bool horizontal, const CXmlNode& node, int32_t* runningPosition,
                                                const CHitList& hits);
std::unique_ptr<CTextSegment> CreateTextSegment(bool horizontal, const CXmlNode& node, int32_t* runningPosition,
                                                const CHitList& hits, const CSegmentLayoutEnv& env);

// The cells of the node's content; toVertical (may be null) maps horizontal punctuation to its
// vertical forms before the half cells are counted.
CSegmentMeasure MeasureSegmentContent(const CXmlNode& node, const uint16_t* toVertical);
// The step from cell to cell of vertical text that fills `length` with the measured cells; with
// compact at most `width`; `length` when there are no full cells.
double ComputeCellSize(const CSegmentMeasure& measure, double length, double width, bool compact);
// The number of units of the text that take half a cell in vertical text.
int32_t CountVerticalPunctuation(const CString& text);
