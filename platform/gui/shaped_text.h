// Text shaped once and kept for drawing again: a page draws the same few thousand characters in
// the same few fonts on every paint, and shaping them afresh each time costs more than drawing
// them. Each thread keeps its own cache.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QRect>
#include <QString>
#include <QStringView>
#include <vector>

struct CShapedText {
  std::vector<QGlyphRun> runs;  // drawn from (0, offset), their baseline lies at the font's ascent
  double offset = 0;
  int advance = 0;  // QFontMetrics::horizontalAdvance of the text
  int ascent = 0;   // the font's
  int height = 0;   // the font's ascent + descent: the cell
  QRect ink;        // the pixels the glyphs may touch, from the top-left corner of the cell
};

// The text on one line in the font, left to right, shaped on first use. The reference is valid
// until the next call on this thread. A text already shaped costs no copy of it, and the font of
// the call before (the same QFont or a copy of it) is found without hashing it again.
const CShapedText& ShapeText(const QFont& font, QStringView text);
