// A GDI bitmap over a QImage: 1 bit per pixel (QImage::Format_Mono, drawn through its two-entry
// colour table) or 32 bits (Format_RGB32). Selected into a memory device context it is the
// surface that context draws on. Rows are stored top row first, each GetStride() bytes, most
// significant bit first for 1-bit bitmaps. User-interface thread only.
#pragma once

#include <QImage>

#include "platform/gui/gdi_types.h"

class CDC;

class CBitmap {
 public:
  CBitmap() = default;
  ~CBitmap();
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  // A bitmap of bitsPerPixel 1 (black and white colour table: bit 0 black, 1 white) or 32;
  // bits, when given, are the rows top first, each padded to 16 bits as GDI's are. FALSE for
  // other depths, planes other than 1, or a width or height below 1.
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
  // A bitmap that can be selected into dc: of the depth of the bitmap selected in dc when dc
  // is a memory context (a fresh one holds a 1-bit bitmap), else 32 bits. Its pixels are black.
  BOOL CreateCompatibleBitmap(const CDC* dc, int width, int height);
  // A bitmap of bitCount 1 or 32 whose colour table (1-bit only) is the given entries (up to
  // two); all bits 0. FALSE for other depths or sizes below 1.
  BOOL CreateDIBSection(int width, int height, int bitCount, const RGBQUAD* colorTable, int colorCount);
  // Takes a copy of image; 1-bit images become Format_Mono, all others Format_RGB32.
  BOOL FromImage(const QImage& image);
  void DeleteObject();

  bool IsNull() const { return m_image.isNull(); }
  int GetWidth() const { return m_image.width(); }
  int GetHeight() const { return m_image.height(); }
  // 1 or 32; 0 without a bitmap.
  int GetBitsPerPixel() const;
  int GetStride() const { return IsNull() ? 0 : static_cast<int>(m_image.bytesPerLine()); }
  // The pixel rows; null without a bitmap. Not to be kept across a Create call.
  BYTE* GetBits();
  const BYTE* GetBits() const;

  // Colour-table entries of a 1-bit bitmap, from first on; the number copied (0 for other
  // depths or an index outside the table).
  int GetColorTable(UINT first, UINT count, RGBQUAD* out) const;
  int SetColorTable(UINT first, UINT count, const RGBQUAD* entries);

  const QImage& GetImage() const { return m_image; }
  // The image painted on while the bitmap is selected into a memory context.
  QImage* GetSurface() { return &m_image; }
  bool IsSelected() const { return m_selectedIn != nullptr; }

 private:
  friend class CDC;
  QImage m_image;
  CDC* m_selectedIn = nullptr;  // the memory context drawing on it
};
