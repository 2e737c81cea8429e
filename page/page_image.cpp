/*
 * Holds one decoded picture, draws it scaled and, when it is 1 bit deep, picks its two palette
 * colours. ApplyColourMode passes the pixel count's verdict to PictureColourTable and writes the
 * result into the bitmap's colour table, so the pixels keep their indices and the mode can be
 * switched again later. DrawScaled needs a bitmap, while DrawDiscPrompt needs a disc text and no
 * bitmap, so at most one of them draws for a given picture.
 */
#include "page/page_image.h"

#include <cstdint>

#include "page/display_settings.h"
#include "page/mono_bitmap.h"
#include "platform/gui/gdi_types.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0;
constexpr int kDiscMarkLength = 5;  // "[CD:]"

int Scale(double zoom, int value) { return static_cast<int>(zoom * value); }

}  // namespace

std::array<COLORREF, 2> PictureColourTable(int mode, bool plain, bool mostlyFirst, COLORREF ink, COLORREF paper) {
  if (plain || (mode != CDisplaySettings::kWhiteOnBlack && mode != CDisplaySettings::kSchemeColours)) {
    ink = kBlack;
    paper = kWhite;
  } else if (mode == CDisplaySettings::kWhiteOnBlack) {
    ink = kWhite;
    paper = kBlack;
  }
  // Index 0 holds the majority when mostlyFirst is set, so it takes the paper: white on black then
  // gives {0, 0xFFFFFF}.
  if (mostlyFirst) return {paper, ink};
  return {ink, paper};
}

CPageImage::CPageImage(const CString& name, double zoom, bool plain) : m_zoom(zoom), m_name(name), m_plain(plain) {}

void CPageImage::SetBitmap(std::unique_ptr<CImage> bitmap) {
  m_bitmap = std::move(bitmap);
  // The kept answer belongs to the old pixels, so the new bitmap must be counted afresh.
  m_firstColourState = kNotMeasured;
}

CString CPageImage::GetDiscPrompt() const { return u"请插入［" + m_discText.Mid(kDiscMarkLength) + u"］,然后刷新!"; }

bool CPageImage::DrawScaled(CDC* dc, double zoom, int left, int top, int right, int bottom) const {
  if (dc == nullptr || !m_bitmap || m_bitmap->IsNull()) return true;
  const int x = Scale(zoom, left);
  const int y = Scale(zoom, top);
  const int previous = dc->SetStretchBltMode(HALFTONE);
  // The size is the difference of two scaled edges, not a scaled width, so rectangles sharing an
  // edge meet exactly: at zoom 1.5, left -3 and right 31 give x -4 and width 50.
  m_bitmap->StretchBlt(dc, x, y, Scale(zoom, right) - x, Scale(zoom, bottom) - y, SRCCOPY);
  dc->SetStretchBltMode(previous);
  return true;
}

void CPageImage::DrawDiscPrompt(CDC* dc, double zoom, const RECT& rect) const {
  if (dc == nullptr || m_bitmap || m_discText.IsEmpty()) return;
  const int x = (Scale(zoom, rect.left) + Scale(zoom, rect.right)) / 2;
  const int y = (Scale(zoom, rect.top) + Scale(zoom, rect.bottom)) / 2;
  const COLORREF previous = dc->SetTextColor(kWhite);
  dc->TextOut(x, y, GetDiscPrompt());
  dc->SetTextColor(previous);
}

bool CPageImage::IsMostlyFirstColour() {
  if (!m_bitmap || m_bitmap->IsNull()) return false;
  if (m_firstColourState != kNotMeasured) return m_firstColourState == kMostlyFirst;
  // Counted on the 1-bit rows in place; other depths have no palette to choose.
  const CBitmap& bits = m_bitmap->GetBitmap();
  const bool answer = bits.GetBitsPerPixel() == 1 &&
                      IsMostlyFirstColourRows(bits.GetBits(), bits.GetStride(), bits.GetWidth(), bits.GetHeight());
  m_firstColourState = answer ? kMostlyFirst : kNotMostlyFirst;
  return answer;
}

bool CPageImage::ApplyColourMode(const CDisplaySettings& settings) {
  if (!m_bitmap || m_bitmap->IsNull()) return false;
  if (m_bitmap->GetBPP() != 1) return true;
  const std::array<COLORREF, 2> colours = PictureColourTable(
      settings.GetPictureColourMode(), m_plain, IsMostlyFirstColour(),
      settings.GetColor(CDisplaySettings::kDefaultColor), settings.GetColor(CDisplaySettings::kBackground));
  const RGBQUAD table[2] = {ColorRefToRgbQuad(colours[0]), ColorRefToRgbQuad(colours[1])};
  m_bitmap->SetColorTable(0, 2, table);
  return true;
}
