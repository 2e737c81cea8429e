/*
 * Creates and replaces the QImage behind a bitmap and gives access to its bits and colour table.
 * The other two Create methods go through CreateBitmap, which gets one of two formats from
 * NewImage; FromImage converts an existing image to the same two. None of these, nor DeleteObject,
 * replaces the image while a device context has the bitmap selected, because that context's
 * painter draws on it.
 */
#include "platform/gui/bitmap.h"

#include <cassert>
#include <cstring>

#include "platform/gui/device_context.h"

namespace {

// QImage leaves new pixels uninitialised, so both formats are cleared to black. A size Qt cannot
// allocate comes back as a null image.
QImage NewImage(int width, int height, int bitsPerPixel) {
  if (bitsPerPixel == 1) {
    QImage image(width, height, QImage::Format_Mono);
    if (image.isNull()) return image;
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(0);
    return image;
  }
  QImage image(width, height, QImage::Format_RGB32);
  if (!image.isNull()) image.fill(qRgb(0, 0, 0));
  return image;
}

}  // namespace

// A context that has the bitmap selected keeps a painter on its image and writes m_selectedIn on
// release, so it must let go first.
CBitmap::~CBitmap() { assert(m_selectedIn == nullptr && "a bitmap outlived its selection"); }

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (m_selectedIn != nullptr || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32) || width < 1 || height < 1) {
    return 0;
  }
  QImage image = NewImage(width, height, static_cast<int>(bitsPerPixel));
  if (image.isNull()) return 0;
  if (bits != nullptr) {
    // GDI rows are padded to 16 bits; QImage rows to 32.
    const int rowBytes = bitsPerPixel == 1 ? (width + 15) / 16 * 2 : width * 4;
    // A 1-bit row 17 pixels wide takes 4 bytes in the source, of which 3 hold pixels; only those 3
    // are copied.
    const int copyBytes = bitsPerPixel == 1 ? (width + 7) / 8 : width * 4;
    const BYTE* source = static_cast<const BYTE*>(bits);
    for (int y = 0; y < height; ++y) {
      std::memcpy(image.scanLine(y), source + static_cast<size_t>(y) * rowBytes, copyBytes);
    }
  }
  // Assigned last, so that a failed call keeps the previous image.
  m_image = image;
  return 1;
}

BOOL CBitmap::CreateCompatibleBitmap(const CDC* dc, int width, int height) {
  int depth = 32;
  if (dc != nullptr && dc->IsMemoryDC() && dc->GetCurrentBitmap() != nullptr) {
    depth = dc->GetCurrentBitmap()->GetBitsPerPixel();
  }
  return CreateBitmap(width, height, 1, depth, nullptr);
}

BOOL CBitmap::CreateDIBSection(int width, int height, int bitCount, const RGBQUAD* colorTable, int colorCount) {
  if (!CreateBitmap(width, height, 1, bitCount, nullptr)) return 0;
  if (bitCount == 1 && colorTable != nullptr && colorCount > 0) {
    // With a single entry given, entry 1 stays white as NewImage set it.
    SetColorTable(0, static_cast<UINT>(std::min(colorCount, 2)), colorTable);
  }
  return 1;
}

BOOL CBitmap::FromImage(const QImage& image) {
  if (m_selectedIn != nullptr || image.isNull()) return 0;
  QImage converted = image.depth() == 1 ? image.convertToFormat(QImage::Format_Mono)
                                        : image.convertToFormat(QImage::Format_RGB32);
  if (converted.isNull()) return 0;
  m_image = converted;
  return 1;
}

void CBitmap::DeleteObject() {
  if (m_selectedIn == nullptr) m_image = QImage();
}

int CBitmap::GetBitsPerPixel() const {
  if (IsNull()) return 0;
  return m_image.depth() == 1 ? 1 : 32;
}

// The non-const QImage::bits detaches an image that shares its data, so writes here do not show in
// copies taken from GetImage.
BYTE* CBitmap::GetBits() { return IsNull() ? nullptr : m_image.bits(); }

const BYTE* CBitmap::GetBits() const { return IsNull() ? nullptr : m_image.constBits(); }

int CBitmap::GetColorTable(UINT first, UINT count, RGBQUAD* out) const {
  if (GetBitsPerPixel() != 1) return 0;
  const QList<QRgb> table = m_image.colorTable();
  int copied = 0;
  for (UINT i = first; i < first + count && i < static_cast<UINT>(table.size()); ++i) {
    out[copied++] = QRgbToRgbQuad(table[i]);
  }
  return copied;
}

int CBitmap::SetColorTable(UINT first, UINT count, const RGBQUAD* entries) {
  if (GetBitsPerPixel() != 1) return 0;
  QList<QRgb> table = m_image.colorTable();
  table.resize(2);
  int copied = 0;
  // entries is read from its start whatever first is: first 1 and count 1 put entries[0] into
  // table entry 1.
  for (UINT i = first; i < first + count && i < 2; ++i) table[i] = RgbQuadToQRgb(entries[copied++]);
  m_image.setColorTable(table);
  return copied;
}
