// CPageImage: one picture of a page (the scanned page, a picture block or a picture cell),
// decoded and kept for the life of the page, and recoloured when it is a 1-bit scan. A picture
// kept on a disc has no bitmap and carries the disc text, from which its prompt is drawn.
// User-interface thread only.
#pragma once

#include <array>
#include <memory>

#include "platform/cstring.h"
#include "platform/gui/device_context.h"
#include "platform/gui/image.h"

class CDisplaySettings;

// The colour table (index 0, index 1) of a 1-bit picture: the colour most of its pixels use
// becomes the paper and the other the ink. Black ink on white when plain (printing) or for
// every mode but CDisplaySettings' kWhiteOnBlack and kSchemeColours; the latter inks in ink on
// paper (the scheme's default and background colours).
std::array<COLORREF, 2> PictureColourTable(int mode, bool plain, bool mostlyFirst, COLORREF ink, COLORREF paper);

class CPageImage {
 public:
  // No bitmap, not yet measured.
  CPageImage(const CString& name, double zoom, bool plain);
  CPageImage(const CPageImage&) = delete;
  CPageImage& operator=(const CPageImage&) = delete;

  // The name as requested (with the book's prefix).
  const CString& GetName() const { return m_name; }
  // The cache's zoom when the picture was made.
  double GetZoom() const { return m_zoom; }
  // The decoded picture; null when nothing was loaded.
  const CImage* GetBitmap() const { return m_bitmap.get(); }
  void SetBitmap(std::unique_ptr<CImage> bitmap);
  // A disc reply's text ("[CD:]..."); empty for a loaded picture.
  void SetDiscText(const CString& text) { m_discText = text; }
  // "请插入［" + the disc text without its "[CD:]" + "］,然后刷新!".
  CString GetDiscPrompt() const;

  // The whole bitmap stretched, half-toned, into (zoom x left, zoom x top, zoom x right,
  // zoom x bottom), each truncated toward zero; nothing without a bitmap. Always true.
  bool DrawScaled(CDC* dc, double zoom, int left, int top, int right, int bottom) const;
  // The disc prompt in white, its top-left at the centre of the rectangle scaled as DrawScaled
  // scales it; nothing for a picture that is not on a disc.
  void DrawDiscPrompt(CDC* dc, double zoom, const RECT& rect) const;

  // Whether fewer than half of the pixels are palette index 1 (see CMonoBitmap), measured once
  // and kept; false without a bitmap (and then not kept).
  bool IsMostlyFirstColour();
  // Sets the colour table of a 1-bit bitmap by PictureColourTable with the settings' mode and
  // colours; other depths stay as they are. False without a bitmap.
  bool ApplyColourMode(const CDisplaySettings& settings);

 private:
  enum FirstColourState { kNotMeasured = 0, kMostlyFirst = 1, kNotMostlyFirst = 2 };

  std::unique_ptr<CImage> m_bitmap;
  double m_zoom;
  CString m_discText;
  int m_firstColourState = kNotMeasured;
  CString m_name;
  bool m_plain;
};
