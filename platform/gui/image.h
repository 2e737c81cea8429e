// CImage: a picture decoded in memory (BMP, TIFF with its CCITT and LZW codings through Qt's
// plugin, and the other formats Qt reads), as ATL's CImage serves the page model. One-bit
// pictures stay one-bit (their colour table decides how they draw); everything else is 32 bits.
// Nothing touches the disk. User-interface thread only.
#pragma once

#include <vector>

#include "platform/gui/bitmap.h"
#include "platform/gui/device_context.h"

// Pictures larger than this on a side, or in pixels, or that would take more than
// kMaxPictureBytes once decoded, are refused before they are decoded. A 1-bit picture is kept
// at 1 bit a pixel, so a 600-dpi A3 scan (7016 x 9921, 8.7 MB) loads; a colour one takes 4
// bytes a pixel, so the bytes bound it to about 33 million pixels.
constexpr int kMaxPictureSide = 30000;
constexpr int64_t kMaxPicturePixels = 200'000'000;
constexpr int64_t kMaxPictureBytes = int64_t{128} << 20;

// The bytes a decoded picture of that size takes: 1-bit rows padded to 32 bits, or 4 bytes a
// pixel.
int64_t DecodedPictureBytes(int64_t width, int64_t height, bool oneBit);

class CImage {
 public:
  // Decodes the bytes; any picture held before is dropped first. false (and no picture) for
  // bytes that are no picture, a damaged picture, or one over the limits above or taking more
  // than maxBytes decoded. *decodedBytes, when given, gets what the header says the picture
  // would take (DecodedPictureBytes), 0 when no header was read. User-interface thread only: a
  // one-bit picture raises Qt's process-wide allocation limit while it decodes.
  bool LoadFromMemory(const BYTE* data, size_t length, int64_t maxBytes = kMaxPictureBytes,
                      int64_t* decodedBytes = nullptr);
  // The picture as a BMP file (1-bit pictures keep their depth and colour table); false
  // without a picture.
  bool SaveBmpToMemory(std::vector<BYTE>* out) const;
  void Destroy() { m_bitmap.DeleteObject(); }

  bool IsNull() const { return m_bitmap.IsNull(); }
  int GetWidth() const { return m_bitmap.GetWidth(); }
  int GetHeight() const { return m_bitmap.GetHeight(); }
  // 1 or 32; 0 without a picture.
  int GetBPP() const { return m_bitmap.GetBitsPerPixel(); }
  // The memory the decoded picture takes; 0 without one.
  int64_t GetByteCount() const { return int64_t{m_bitmap.GetStride()} * m_bitmap.GetHeight(); }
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
