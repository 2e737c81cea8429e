// CImage: a picture decoded in memory (BMP, TIFF with its CCITT and LZW codings through Qt's
// plugin, and the other formats Qt reads), as ATL's CImage serves the page model. One-bit
// pictures stay one-bit (their colour table decides how they draw); everything else is 32 bits.
// Nothing touches the disk. User-interface thread only.
#pragma once

#include <vector>

#include "platform/gui/bitmap.h"
#include "platform/gui/device_context.h"

// Pictures larger than this on a side, or in pixels, are refused before they are decoded.
constexpr int kMaxPictureSide = 30000;
constexpr int64_t kMaxPicturePixels = 200'000'000;

class CImage {
 public:
  // Decodes the bytes; any picture held before is dropped first. false (and no picture) for
  // bytes that are no picture, a damaged picture, or one over the limits above.
  bool LoadFromMemory(const BYTE* data, size_t length);
  // The picture as a BMP file (1-bit pictures keep their depth and colour table); false
  // without a picture.
  bool SaveBmpToMemory(std::vector<BYTE>* out) const;
  void Destroy() { m_bitmap.DeleteObject(); }

  bool IsNull() const { return m_bitmap.IsNull(); }
  int GetWidth() const { return m_bitmap.GetWidth(); }
  int GetHeight() const { return m_bitmap.GetHeight(); }
  // 1 or 32; 0 without a picture.
  int GetBPP() const { return m_bitmap.GetBitsPerPixel(); }
  int GetColorTable(UINT first, UINT count, RGBQUAD* out) const { return m_bitmap.GetColorTable(first, count, out); }
  int SetColorTable(UINT first, UINT count, const RGBQUAD* entries) {
    return m_bitmap.SetColorTable(first, count, entries);
  }

  // The whole picture stretched into (x, y, x + width, y + height) of dc, in dc's stretch mode;
  // FALSE without a picture.
  BOOL StretchBlt(CDC* dc, int x, int y, int width, int height, DWORD rop = SRCCOPY) const;

  const CBitmap& GetBitmap() const { return m_bitmap; }

 private:
  CBitmap m_bitmap;
};
