#include "page/glyph_rasterizer.h"

#include <algorithm>

namespace {

constexpr int kMaxExtent = CGlyphRasterizer::kSize - 1;

}  // namespace

bool IsVerticalStop(char16_t ch) {
  switch (ch) {
    case u'!':
    case u',':
    case u'.':
    case u':':
    case u';':
    case u'?':
    case u'\u3001':
    case u'\u3002':
    case u'\uFF01':
    case u'\uFF0C':
    case u'\uFF0E':
    case u'\uFF1A':
    case u'\uFF1B':
    case u'\uFF1F':
    case u'\uFF61': return true;
    default: return false;
  }
}

CGlyphRasterizer::CGlyphRasterizer() {
  const RGBQUAD colours[2] = {ColorRefToRgbQuad(RGB(0, 0, 0)), ColorRefToRgbQuad(RGB(0xFF, 0xFF, 0xFF))};
  m_dc.CreateCompatibleDC(nullptr);
  m_bitmap.CreateDIBSection(kSize, kSize, 1, colours, 2);
  m_previous = m_dc.SelectObject(&m_bitmap);
}

CGlyphRasterizer::~CGlyphRasterizer() {
  if (m_previous) m_dc.SelectObject(m_previous);
  m_dc.DeleteDC();
}

int CGlyphRasterizer::Rasterise(char16_t ch) {
  m_dc.FillSolidRect(RECT{0, 0, kSize, kSize}, RGB(0xFF, 0xFF, 0xFF));
  CFont font;
  font.CreateFont(kSize, 0, 0, 0, FW_THIN, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, m_face);
  const CFont previous = m_dc.SelectObject(font);
  const CString text(std::u16string(1, ch));
  m_dc.TextOut(0, 0, text);
  const SIZE extent = m_dc.GetTextExtent(text);
  m_dc.SelectObject(previous);
  const int cx = std::min(extent.cx, kMaxExtent);
  const int cy = std::min(extent.cy, kMaxExtent);

  // Rows are counted as a bottom-up bitmap stores them: memory row 0 is the image's bottom row.
  // Row 0 and column 0 are not examined.
  int columns[kSize] = {};
  int rows[kSize] = {};
  const QImage& image = m_bitmap.GetImage();
  for (int r = 1; r < cy; ++r) {
    const int y = kSize - 1 - r;
    for (int c = 1; c < cx; ++c) {
      if (image.pixelIndex(c, y) == 0) {
        ++columns[c];
        ++rows[r];
      }
    }
  }
  const auto first = [](const int* counts, int limit, int none) {
    for (int i = 0; i < limit; ++i) {
      if (counts[i]) return i;
    }
    return none;
  };
  const auto last = [](const int* counts, int limit, int none) {
    for (int i = limit - 1; i >= 0; --i) {
      if (counts[i]) return i;
    }
    return none;
  };
  const int m0 = first(rows, cy, 0);
  const int m1 = last(rows, cy, kMaxExtent);
  m_records.push_back({ch, cx, cy, first(columns, cx, 0), cy - m1, last(columns, cx, kMaxExtent), cy - m0});
  return 0;
}

POINT CGlyphRasterizer::AlignGlyph(const CString& face, char16_t ch, int left, int top, int right, int bottom,
                                   bool vertical, int fontHeight) {
  if (ch > 0x3400 && ch < 0x9FA5) return {left, top};
  if (face != m_face) {
    m_records.clear();
    m_face = face;
  }
  const CGlyphInkRecord* record = FindRecord(ch);
  if (!record) {
    Rasterise(ch);
    record = FindRecord(ch);
  }
  if (!record) return {left, top};

  // The ink was measured in a font of kSize; the character is drawn in one of fontHeight, which
  // is not the cell's width where the cell is narrowed (punctuation takes half a cell).
  const double scale = static_cast<double>(fontHeight) / std::max({record->width, record->height, 1});
  const int il = static_cast<int>(record->inkLeft * scale);
  const int it = static_cast<int>(record->inkTop * scale);
  const int ir = static_cast<int>(record->inkRight * scale);
  const int ib = static_cast<int>(record->inkBottom * scale);
  const int upperRight = ((left + right) / 2 + right) / 2 - (il + ir) / 2;
  if (vertical) {
    // The rest is centred across the column too: drawn from the left edge, a bracket of a face
    // whose advance is narrower than the cell leaned left.
    const int x = IsVerticalStop(ch) ? upperRight : (left + right) / 2 - (il + ir) / 2;
    return {x, (top + bottom) / 2 - (it + ib) / 2};
  }
  // Ink one row high is infinitely wide unless it has no width either.
  const int inkHeight = ib - it;
  const bool wide = inkHeight == 0 ? ir > il : static_cast<double>(ir - il) / inkHeight > 1.5;
  return {wide ? left - (il + ir) / 2 : upperRight, top};
}

const CGlyphInkRecord* CGlyphRasterizer::FindRecord(char16_t ch) const {
  const auto found =
      std::find_if(m_records.begin(), m_records.end(), [ch](const CGlyphInkRecord& r) { return r.character == ch; });
  return found == m_records.end() ? nullptr : &*found;
}
