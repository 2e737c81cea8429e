// CGlyphRasterizer: where a character's ink lies in its cell. Each character of a face is drawn
// once at 128 pixels into a private 1-bit bitmap and its ink box kept; the glyph drawing asks,
// through the display settings, where to put punctuation and other non-ideographs in a cell so
// that they sit as on the printed page (stops to the upper right, the rest centred).
// User-interface thread only (it draws with fonts).
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/device_context.h"
#include "platform/gui/gdi_types.h"

// One measured character, in pixels of the 128-pixel drawing.
struct CGlyphInkRecord {
  char16_t character = 0;
  int width = 0;   // text extent, at most 127
  int height = 0;  // cell height, at most 127
  int inkLeft = 0;
  int inkTop = 0;  // from the top of the cell
  int inkRight = 0;
  int inkBottom = 0;
  friend bool operator==(const CGlyphInkRecord&, const CGlyphInkRecord&) = default;
};

// The stops whose ink goes to the right of a vertical cell: ! , . : ; ? and their ideographic
// and full-width forms.
bool IsVerticalStop(char16_t ch);

class CGlyphRasterizer {
 public:
  static constexpr int kSize = 128;

  CGlyphRasterizer();
  ~CGlyphRasterizer();
  CGlyphRasterizer(const CGlyphRasterizer&) = delete;
  CGlyphRasterizer& operator=(const CGlyphRasterizer&) = delete;

  // Where to draw ch in a font of fontHeight (its cell height) so that its ink sits in the cell
  // (left, top, right, bottom): (left, top) for ideographs above U+3400 and below U+9FA5, else
  // from the character's ink box in face, scaled to the font. Vertical: the ink centred between
  // top and bottom, its centre at three quarters of the width for the stops, at half for the
  // rest. A face other than the last one drops every kept record first.
  POINT AlignGlyph(const CString& face, char16_t ch, int left, int top, int right, int bottom, bool vertical,
                   int fontHeight);
  // Draws ch in the current face, measures it and appends its record; returns 0.
  int Rasterise(char16_t ch);

  // The kept records, in the order the characters were first measured.
  const std::vector<CGlyphInkRecord>& GetRecords() const { return m_records; }

 private:
  const CGlyphInkRecord* FindRecord(char16_t ch) const;

  CString m_face;
  std::vector<CGlyphInkRecord> m_records;
  CDC m_dc;
  CBitmap m_bitmap;
  CBitmap* m_previous = nullptr;
};
